#include "server/call_port/call_port.h"

void call_port::reset_local_contact() { local_contact.clear(); }
