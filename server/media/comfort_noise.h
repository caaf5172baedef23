// The RTP a leg sends besides the audio it builds itself: comfort noise
// (payload type 13, one byte of level 40), packets relayed from another leg
// (forwarded byte for byte, or re-headed under this leg's numbering and
// SSRC) and a four-byte keep-alive datagram.
//
// Media thread or SIP timer thread, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct call_port;

constexpr int32_t comfort_noise_payload_type = 13;
constexpr unsigned char comfort_noise_level = 40;  // -40 dBov

void send_comfort_noise(call_port& leg);
// Forwards a complete datagram unchanged: no SRTP, no multicast, the leg's
// sequence number and time stamp stay.
void send_rtp_passthrough(call_port& leg, const str& packet, const uint64_t& time_ns);
// Sends a relayed payload under the leg's own header; marker is 0 or 0x80.
void send_rtp_passthrough(call_port& leg, const str& payload, int marker, int payload_type,
                          const uint64_t& time_ns);
void send_rtp_keep_alive(call_port& leg);
