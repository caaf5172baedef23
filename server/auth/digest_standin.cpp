#include "server/auth/digest.h"

bool (*check_port_request_test)(call_port& leg, sip_message& request) = nullptr;

// Lets every request go on unless a test decides.
bool check_port_request(call_port& leg, sip_message& request) {
  return check_port_request_test ? check_port_request_test(leg, request) : false;
}
