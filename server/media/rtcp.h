// RTCP of a call leg (RFC 3550, SRTCP of RFC 3711): what it takes from the
// peer's compound packets (call_port::on_rtcp, process_rtcp_sr) and the
// reports it sends itself: a sender report with one report block, SDES with
// CNAME and TOOL and the RTCP-XR packet every 5 seconds, a BYE at the end
// (send_rtcp_sr, call_port::send_rtcp_bye).
//
// The walks and the SRTCP trailer below are pure functions over the
// caller's bytes that never read past the datagram; the rest touches the
// leg and runs on the media thread (or the SIP threads for the BYE) with
// srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct call_port;
struct srtp_context;

// Each packet of a compound packet: f(packet type, bytes, length), the
// length from its length field and cut to what the datagram holds.
template <class F>
void walk_rtcp_compound(const unsigned char* bytes, int32_t length, F&& f) {
  int32_t offset = 0;
  while (offset < length - 4) {
    const int32_t size = ((bytes[offset + 2] << 8) | bytes[offset + 3]) * 4 + 4;
    const int32_t left = length - offset;
    f(bytes[offset + 1], bytes + offset, size < left ? size : left);
    offset += size;
  }
}

// Each report block of an XR packet (RFC 3611): f(block type, bytes,
// length), from byte 8 while 4 bytes of a block header remain.
template <class F>
void walk_xr_blocks(const unsigned char* bytes, int32_t length, F&& f) {
  int32_t offset = 8;
  while (offset + 4 <= length) {
    const int32_t size = ((bytes[offset + 2] << 8) | bytes[offset + 3]) * 4 + 4;
    const int32_t left = length - offset;
    f(bytes[offset], bytes + offset, size < left ? size : left);
    offset += size;
  }
}

// The report blocks of an SR (from byte 28) or RR (from byte 8), whole
// 24-byte blocks only.
template <class F>
void walk_report_blocks(const unsigned char* bytes, int32_t length, int32_t first, F&& f) {
  for (int32_t offset = first; offset + 24 <= length; offset += 24) f(bytes + offset);
}

// A received SRTCP packet: the tag is checked over everything in front of
// the MKI and tag, the trailer is cut off and, with the E bit, the body
// decrypted. False when the tag does not match (or the packet is too short
// to hold one); plain is then untouched.
bool srtcp_unprotect(srtp_context& rx, const str& packet, str& plain);

// The middle 32 bits of the NTP time of a wall-clock time in ms.
uint32_t ntp_middle_bits(uint64_t now_ms);

// One SR cut out of a received compound packet, with the wall-clock time
// (ms) taken once for that packet.
void process_rtcp_sr(call_port& leg, const str& sr, uint64_t now_ms);

// The leg's packets, before get_rtcp_packet fills in their length: the
// sender report with one report block about the received stream (starts the
// next loss interval), the SDES with CNAME and TOOL, the BYE with a reason.
// SDES items and the reason are cut at 255 bytes, the most one length byte
// can say.
str rtcp_sender_report(call_port& leg, uint64_t now_ms);
str rtcp_sdes(const str& ssrc, const str& cname, const str& tool);
str rtcp_bye(const str& ssrc, const str& reason);

// The packet with its length field filled in and padded to a multiple of
// 4 bytes (padding bit set, the last byte the padding count); empty stays
// empty.
str get_rtcp_packet(const str& packet);

// Protects (SRTCP when the leg sends SRTP), sends on the socket of the
// destination's family and captures one (compound) packet.
void send_rtcp_packet(call_port& leg, const str& packet);

// The leg's compound report: SR, SDES and XR. Nothing before RTP has come
// in, while T.38 or passed-through streams run, or without an own SSRC.
void send_rtcp_sr(call_port& leg);
