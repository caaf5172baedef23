// Response routing as the destination walk calls it: a locally made answer
// goes to whatever waits for the request.
//
// Stand-in until response routing exists: nobody waits yet, so the answer
// reaches only the test observer, which is null in the program. Server
// side, srv_run_mutex held.
#pragma once

class sip_message;

void travel_backward(sip_message& response);

extern void (*travel_backward_observer)(const sip_message& response);
