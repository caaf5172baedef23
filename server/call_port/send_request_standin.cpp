#include "server/call_port/standin_tell.h"

#include "server/call_port/signalling_standin.h"

void call_port::send_request(sip_message& request) {
  standin_tell(*this, str("request ") + request.method);
  if (send_request_observer) send_request_observer(*this, request);
}

void call_port::send_refer(const str& refer_to) { standin_tell(*this, str("refer ") + refer_to); }
