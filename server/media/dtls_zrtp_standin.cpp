#include "server/call_port/call_port.h"
#include "server/call_port/standin_tell.h"

void call_port::post_dtls_record(const str& record) { standin_tell(*this, str("dtls ") + str::str_int(record.length())); }
void call_port::inspect_zrtp(const str&) {}
