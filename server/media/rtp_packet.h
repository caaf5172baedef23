// RTP packets on a call leg's media port, as bytes: what kind of datagram
// arrived (by its length and first two bytes), the fields of an RTP header
// and the bounds of its payload, writing a 12-byte header, the extended
// sequence number of a received stream, and the rule that decides whether
// a packet's SSRC is the stream the leg listens to.
//
// Pure functions over caller-owned bytes; no allocation, any thread. The
// call leg's reception and sending (rtp_receive.cpp, rtp_clock.cpp) are the
// users; they hold srv_run_mutex for the leg's state.
#pragma once

#include <cstdint>

#include "foundation/str.h"

constexpr int rtp_header_size = 12;  // version, flags, payload type, sequence, time stamp, SSRC

// What a datagram on a leg's RTP socket is, decided in this order: too
// short, STUN, DTLS, RTCP multiplexed on the RTP port, ZRTP, another RTP
// version, RTP.
enum class datagram_kind : uint8_t {
  empty,          // no bytes: ignored
  too_short,      // 1 to 11 bytes: only captured
  stun,           // first byte 0 or 1
  dtls,           // first byte 20 to 23
  rtcp,           // version 2 with packet type 200 to 202
  zrtp,           // first byte 16, or every datagram while the ZRTP relay runs
  other_version,  // not version 2: refreshes the media time and is dropped
  rtp,
};

datagram_kind classify_datagram(const unsigned char* bytes, int32_t length, bool zrtp_relay);
inline datagram_kind classify_datagram(const str& datagram, bool zrtp_relay) {
  return classify_datagram(reinterpret_cast<const unsigned char*>(datagram.data()),
                           datagram.length(), zrtp_relay);
}
const char* datagram_kind_name(datagram_kind kind);

// The fields of a received RTP header. valid is false when the header (with
// its CSRC list and extension) runs past the datagram: such a packet is
// dropped, never read past its end.
struct rtp_header_fields {
  bool valid = false;
  bool marker = false;
  int32_t payload_type = 0;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  int32_t header_length = 0;  // bytes before the payload
};

rtp_header_fields read_rtp_header(const unsigned char* bytes, int32_t length);
inline rtp_header_fields read_rtp_header(const str& datagram) {
  return read_rtp_header(reinterpret_cast<const unsigned char*>(datagram.data()),
                         datagram.length());
}

// Writes the 12-byte header of a packet this system sends: version 2, no
// padding, extension or CSRC; marker is 0 or 0x80; ssrc points at 4 bytes.
void write_rtp_header(unsigned char* out, int marker, int32_t payload_type, uint32_t sequence,
                      uint32_t timestamp, const unsigned char* ssrc);

inline uint32_t read_be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint16_t read_be16(const unsigned char* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline void write_be32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
inline void write_be16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

// Payload types counted as video whatever the leg's SDP says.
inline bool is_default_video_payload_type(int32_t pt) { return pt >= 77 && pt <= 95; }

// The extended sequence number after a plain RTP packet with the 16-bit
// sequence number seq: wraps of the 16-bit number are counted in the upper
// half; a number far behind the last one counts as the next cycle, one far
// ahead (a late packet from before a wrap) as the previous cycle.
int32_t extend_sequence(int32_t extended, uint16_t seq);

constexpr int32_t initial_extended_sequence = 32768;  // after set-up and every new SSRC
constexpr int32_t ssrc_ignore_limit = 100;            // foreign packets dropped per log line
constexpr int ssrc_quiet_ms = 99;                     // silence after which any new SSRC is taken

// What the SSRC rule did with a packet.
enum class ssrc_verdict : uint8_t {
  first,          // the leg had no SSRC yet: taken
  same,           // the SSRC the leg listens to (or a video packet): accepted
  unswitched,     // foreign, but no media was ever taken: accepted, SSRC kept
  tuned_source,   // foreign, from the learned RTP source: switched
  tuned_quiet,    // foreign, after more than 99 ms without media: switched
  ignored,        // foreign, dropped silently
  ignored_log,    // foreign, dropped; the 101st in a row is logged and the count restarts
};

inline bool ssrc_accepted(ssrc_verdict v) {
  return v != ssrc_verdict::ignored && v != ssrc_verdict::ignored_log;
}
inline bool ssrc_switched(ssrc_verdict v) {
  return v == ssrc_verdict::tuned_source || v == ssrc_verdict::tuned_quiet;
}

// The leg's side of the rule: the SSRC it listens to and the foreign packets
// counted since the last "Ignoring media" line.
struct ssrc_tracker {
  bool known = false;
  uint32_t ssrc = 0;
  int32_t ignore_count = 0;  // 0 to 100
};

// Applies the rule to a packet with SSRC ssrc. from_rtp_source: it came
// from the learned source; last_media_time and now are monotonic ns (0: no
// media yet). Updates the tracker; the caller resets its sequence tracking
// and SRTP context on a first or switched SSRC.
ssrc_verdict apply_ssrc_rule(ssrc_tracker& tracker, uint32_t ssrc, bool video, bool from_rtp_source,
                             uint64_t last_media_time, uint64_t now);

// Time-stamp units per millisecond of audio: 48 for Opus, 8 for the rest.
inline uint32_t timestamp_units_per_ms(bool opus) { return opus ? 48u : 8u; }
