#include "server/call_port/standin_tell.h"

void (*send_request_observer)(const call_port& leg, const sip_message& request) = nullptr;

void call_port::send_request(sip_message& request) {
  if (send_request_observer) send_request_observer(*this, request);
  standin_tell(*this, str("request ") + request.method);
}

void call_port::send_refer(const str& refer_to) { standin_tell(*this, str("refer ") + refer_to); }
