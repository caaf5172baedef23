// The RTCP reports of a leg (sender report, SDES and XR, and the BYE).
//
// Stand-in until they exist: nothing is sent. Media thread, srv_run_mutex held.
#pragma once

struct call_port;

void send_rtcp_sr(call_port& leg);

class str;
// The RTCP BYE of the leg's stream with its reason text.
void send_rtcp_bye(call_port& leg, const str& reason);
