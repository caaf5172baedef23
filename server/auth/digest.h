// Digest checking of the SIP requests a call leg receives.
//
// Stand-in declarations until the digest checks land. Server side,
// srv_run_mutex held.
#pragma once

#include "server/sip/sip_message.h"

struct call_port;

// True when the check answered the request itself (challenge or refusal)
// and the caller must stop; false when the request may go on.
bool check_port_request(call_port& leg, sip_message& request);
// Test seam of the stand-in: when set, decides the check. Null in the program.
extern bool (*check_port_request_test)(call_port& leg, sip_message& request);
