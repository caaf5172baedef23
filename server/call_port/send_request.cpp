// The leg's own requests, BYE and REFER: the steps of send_request.h on
// the record.
#include "server/call_port/send_request.h"

#include "server/call_port/call_port.h"

void call_port::send_request(sip_message& request) { send_request_on(*this, request); }

void call_port::send_bye(const str& tag) { send_bye_on(*this, tag); }

void call_port::send_refer(const str& refer_to) { send_refer_on(*this, refer_to); }
