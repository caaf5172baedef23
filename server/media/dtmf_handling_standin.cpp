#include "server/call_port/call_port.h"
#include "server/call_port/standin_tell.h"

void call_port::handle_dtmf(int32_t event) { standin_tell(*this, str("dtmf ") + str::str_int(event)); }
void call_port::forward_dtmf_info(int32_t event) { standin_tell(*this, str("dtmf info ") + str::str_int(event)); }
