// The RTCP reports of a leg (sender report, SDES and XR, and the BYE,
// call_port::send_rtcp_bye).
//
// Stand-in until they exist: nothing is sent. Media thread, srv_run_mutex held.
#pragma once

struct call_port;

void send_rtcp_sr(call_port& leg);
