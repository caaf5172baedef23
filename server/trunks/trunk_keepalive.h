// Keep-alives of a registered trunk: STUN binding requests or CR LF over
// the flow on which its registration was accepted, so NAT bindings,
// pinholes and TCP/TLS connections to the carrier stay open.
//
// Server side, srv_run_mutex held.
#pragma once

#include "foundation/str.h"
#include "server/sip/sip_message.h"

struct trunk;

// Every final response in sequence: a registrar that supports the firewall
// option tag switches the trunk to CR LF every 10 seconds, once.
void check_firewall_option(trunk& t, sip_message& response);
// After a 2xx: chooses mode and interval and arms the keep-alive timer
// unless it is already pending.
void setup_keep_alive(trunk& t);
// Timer callback.
void send_keep_alive(const str& trunk_id);
// The bytes of one keep-alive of that mode.
str keep_alive_payload(int32_t mode);
