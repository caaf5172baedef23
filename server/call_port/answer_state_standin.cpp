#include "server/call_port/standin_tell.h"

void call_port::update_session() { standin_tell(*this, str("update_session")); }
