// The start-dialog handler: the server side of kind 78, which turns one
// request of the call control into a new outgoing leg (a SIP leg that sends
// an INVITE, or a paging leg that sends RTP to a multicast address).
//
// Runs on the SIP timer thread with srv_run_mutex held.
#pragma once

#include <cstdint>

#include "bus/post_dialog.h"
#include "foundation/ip_address.h"
#include "foundation/str.h"

// Reads the fields of a kind-78 payload; absent fields keep the defaults of
// start_dialog_request, a repeated text keeps its last value, and the flags
// are true when the text is "true" in any letter case.
void read_start_dialog(const str& payload, start_dialog_request& request);

// Reads a paging target: "ip", a colon, the address (IPv6 in brackets), a
// colon, the port, and optionally a colon and the payload type (0 when
// empty). False for any other text, an address that is no IP literal, a
// port outside 1-65535 or a payload type without a default codec.
bool parse_media_target(const str& target, ip_endpoint& destination, int32_t& payload_type);

// Handler of kind 78. Takes a port for the Call-ID and reports it up with
// kind 83 before it prepares the leg. When no port is free, or a paging
// target cannot be used (the port is freed again), it reports the leg up as
// failed with a kind-22 response 503 instead, named by the Call-ID or the
// port index that the control side then knows it by. A request without
// Call-ID is logged and dropped.
void soap_start_dialog_set(const str& payload);
