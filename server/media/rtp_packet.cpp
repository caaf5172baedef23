#include "server/media/rtp_packet.h"

#include "foundation/clock.h"

datagram_kind classify_datagram(const unsigned char* bytes, int32_t length, bool zrtp_relay) {
  if (length <= 0) return datagram_kind::empty;
  if (length < rtp_header_size) return datagram_kind::too_short;
  const unsigned char b0 = bytes[0];
  const unsigned char b1 = bytes[1];
  if (b0 <= 1) return datagram_kind::stun;
  if (b0 >= 20 && b0 <= 23) return datagram_kind::dtls;
  const bool version2 = (b0 & 0xC0) == 0x80;
  if (version2 && b1 >= 200 && b1 <= 202) return datagram_kind::rtcp;
  if (b0 == 16 || zrtp_relay) return datagram_kind::zrtp;
  if (!version2) return datagram_kind::other_version;
  return datagram_kind::rtp;
}

const char* datagram_kind_name(datagram_kind kind) {
  switch (kind) {
    case datagram_kind::empty: return "empty";
    case datagram_kind::too_short: return "too short";
    case datagram_kind::stun: return "STUN";
    case datagram_kind::dtls: return "DTLS";
    case datagram_kind::rtcp: return "RTCP";
    case datagram_kind::zrtp: return "ZRTP";
    case datagram_kind::other_version: return "other version";
    case datagram_kind::rtp: return "RTP";
  }
  return "?";
}

rtp_header_fields read_rtp_header(const unsigned char* bytes, int32_t length) {
  rtp_header_fields h;
  if (length < rtp_header_size) return h;
  h.marker = (bytes[1] & 0x80) != 0;
  h.payload_type = bytes[1] & 0x7F;
  h.sequence = read_be16(bytes + 2);
  h.timestamp = read_be32(bytes + 4);
  h.ssrc = read_be32(bytes + 8);
  int32_t header = rtp_header_size + 4 * (bytes[0] & 0x0F);
  if ((bytes[0] & 0x10) != 0) {
    // The extension's own 4-byte head must lie inside the datagram before
    // its length word is read.
    if (header + 4 > length) return h;
    header += 4 + 4 * read_be16(bytes + header + 2);
  }
  if (header > length) return h;
  h.header_length = header;
  h.valid = true;
  return h;
}

void write_rtp_header(unsigned char* out, int marker, int32_t payload_type, uint32_t sequence,
                      uint32_t timestamp, const unsigned char* ssrc) {
  out[0] = 0x80;
  out[1] = static_cast<unsigned char>((marker & 0x80) | (payload_type & 0x7F));
  write_be16(out + 2, sequence & 0xFFFF);
  write_be32(out + 4, timestamp);
  out[8] = ssrc[0];
  out[9] = ssrc[1];
  out[10] = ssrc[2];
  out[11] = ssrc[3];
}

int32_t extend_sequence(int32_t extended, uint16_t seq) {
  const uint32_t candidate = (static_cast<uint32_t>(extended) & 0xFFFF0000u) | seq;
  const int32_t ahead = static_cast<int32_t>(candidate - static_cast<uint32_t>(extended));
  if (ahead < -32768) return static_cast<int32_t>(candidate + 65536u);
  // A late packet from before a wrap belongs to the previous cycle; taking
  // it into the current one would put the count a whole cycle ahead.
  if (ahead > 32768 && candidate >= 65536u) return static_cast<int32_t>(candidate - 65536u);
  return static_cast<int32_t>(candidate);
}

ssrc_verdict apply_ssrc_rule(ssrc_tracker& tracker, uint32_t ssrc, bool video, bool from_rtp_source,
                             uint64_t last_media_time, uint64_t now) {
  if (!tracker.known) {
    tracker.known = true;
    tracker.ssrc = ssrc;
    return ssrc_verdict::first;
  }
  if (ssrc == tracker.ssrc || video) return ssrc_verdict::same;
  ssrc_verdict verdict;
  if (from_rtp_source) {
    verdict = ssrc_verdict::tuned_source;
  } else if (last_media_time == 0) {
    return ssrc_verdict::unswitched;
  } else if (ns_diff_ms(now, last_media_time) > ssrc_quiet_ms) {
    verdict = ssrc_verdict::tuned_quiet;
  } else {
    if (tracker.ignore_count < ssrc_ignore_limit) {
      tracker.ignore_count += 1;
      return ssrc_verdict::ignored;
    }
    tracker.ignore_count = 0;
    return ssrc_verdict::ignored_log;
  }
  tracker.ssrc = ssrc;
  tracker.ignore_count = 0;
  return verdict;
}
