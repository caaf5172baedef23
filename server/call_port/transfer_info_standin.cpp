#include "server/call_port/standin_tell.h"

void call_port::refer_response(int32_t response_code, uint32_t cseq, const str& response_reason) {
  standin_tell(*this, str::format("refer-response %d %s %s", fmt_int(response_code),
                                  fmt_str(str::str_unsigned(cseq)), fmt_str(response_reason)));
}

void call_port::refer_notify(const str& fragment) { standin_tell(*this, str("refer-notify ") + fragment); }
