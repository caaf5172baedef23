// Datagrams of a leg's RTP socket on arbitrary bytes: classification and the
// header reader never read past the datagram, agree with each other, and a
// header written from what was read reads back the same.
#include <cstdint>
#include <cstdlib>

#include "server/media/rtp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const int32_t length = static_cast<int32_t>(size);
  for (bool zrtp_relay : {false, true}) {
    const datagram_kind kind = classify_datagram(data, length, zrtp_relay);
    if ((kind == datagram_kind::empty) != (length == 0)) abort();
    if ((kind == datagram_kind::too_short) != (length > 0 && length < rtp_header_size)) abort();
    if (kind == datagram_kind::rtp && (data[0] & 0xC0) != 0x80) abort();
  }
  const rtp_header_fields h = read_rtp_header(data, length);
  if (h.valid) {
    if (h.header_length < rtp_header_size || h.header_length > length) abort();
    unsigned char ssrc[4];
    write_be32(ssrc, h.ssrc);
    unsigned char out[rtp_header_size];
    write_rtp_header(out, h.marker ? 0x80 : 0, h.payload_type, h.sequence, h.timestamp, ssrc);
    const rtp_header_fields back = read_rtp_header(out, rtp_header_size);
    if (!back.valid || back.header_length != rtp_header_size || back.marker != h.marker ||
        back.payload_type != h.payload_type || back.sequence != h.sequence ||
        back.timestamp != h.timestamp || back.ssrc != h.ssrc)
      abort();
  } else if (length >= rtp_header_size && (data[0] & 0x1F) == 0) {
    abort();  // a bare 12-byte header always fits
  }
  ssrc_tracker t;
  const uint32_t s = length >= 4 ? read_be32(data) : 0;
  apply_ssrc_rule(t, s, false, false, 0, 0);
  apply_ssrc_rule(t, s ^ 1, length & 1, length & 2, size, size * 1000);
  if (t.ignore_count < 0 || t.ignore_count > ssrc_ignore_limit) abort();
  return 0;
}
