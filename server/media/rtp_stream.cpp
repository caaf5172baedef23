#include "server/media/rtp_stream.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "server/access_list.h"

std::map<int32_t, rtp_stream> rtp_streams;
mutex rtp_stream_mutex;

int32_t rtp_stream_count() { return static_cast<int32_t>(rtp_streams.size()); }

void rtp_stream::open(int32_t local_port) {
  port = local_port;
  if (ipv6_enabled && !socket6.is_open()) socket6.open(local_port, str::str_repeat('\0', 16), true);
  if (ipv4_enabled && !socket4.is_open()) socket4.open(local_port, str::str_repeat('\0', 4), true);
}

void rtp_stream::set_codec(const str& word) {
  if (word.equals_cstring("l16l"))
    codec = codec_id_l16l;
  else if (word.equals_cstring("pcmu"))
    codec = codec_id_pcmu;
  else if (word.equals_cstring("pcma"))
    codec = codec_id_pcma;
  else
    codec = codec_id_l16b;
}

void rtp_stream::on_rtp(const str& data, const ip_endpoint& sender) {
  const int32_t n = data.length();
  if (n < 12) return;
  const unsigned char b = data.at(0);
  if (b == 0 || b == 1 || (b & 0xC0) != 0x80) return;
  if (access_check(sender, access_manual) != 1) {
    if (last_refused != sender) {
      last_refused = sender;
      if (should_log(log_cat_media, 4))
        log_add_message_global(log_cat_media, 4, 0,
                               str::format("RTP stream %d: Ignoring RTP from %s, which no access list entry allows",
                                           fmt_int(port), fmt_str(sender.to_string())),
                               str());
    }
    return;
  }
  int32_t header = 12 + 4 * (b & 0x0F);
  if ((b & 0x10) != 0) header += 4 + 4 * ((data.at(header + 2) << 8) | data.at(header + 3));
  const uint64_t now = clock_ns();
  const str sender_ssrc = data.substr(8, 4);
  if (ssrc.empty()) {
    ssrc = sender_ssrc;
  } else if (ssrc != sender_ssrc) {
    if (ns_diff_ms(now, last_packet_time) < 100) return;
    ssrc = sender_ssrc;
  }
  last_packet_time = now;
  const str payload = header < n ? data.substr(header, n - header) : str();
  const str samples = codec_decode(state, codec, payload, true);
  if (samples.empty()) return;
  const int32_t count = samples.length() / 2;
  const auto* in = reinterpret_cast<const unsigned char*>(samples.data());
  mutex_guard guard(rtp_stream_mutex, "on_rtp");
  for (int32_t i = 0; i < count; ++i) {
    int16_t v;
    __builtin_memcpy(&v, in + 2 * i, 2);
    ring[write_pos & (rtp_stream_ring_size - 1)] = v;
    ++write_pos;
  }
}

str get_samples(rtp_stream& stream, uint16_t& position, bool resync, int32_t count) {
  if (count <= 0) return str();
  str out;
  out.construct(nullptr, count * 2);
  char* dst = out.writable_data();
  mutex_guard guard(rtp_stream_mutex, "get_samples");
  if (resync) position = static_cast<uint16_t>(stream.write_pos - rtp_stream_ring_size / 2 - count / 2);
  for (int32_t i = 0; i < count; ++i) {
    const int16_t v = stream.ring[position & (rtp_stream_ring_size - 1)];
    __builtin_memcpy(dst + 2 * i, &v, 2);
    ++position;
    // How far the reader is behind, modulo 65536: 1 to 1024 is inside the
    // ring; more has been overwritten, 0 or "negative" is at or past the
    // newest sample.
    const int32_t behind = static_cast<int16_t>(static_cast<uint16_t>(stream.write_pos - position));
    if (behind > rtp_stream_ring_size)
      position = static_cast<uint16_t>(stream.write_pos - rtp_stream_ring_size);
    else if (behind <= 0)
      position = static_cast<uint16_t>(stream.write_pos - 1);
  }
  return out;
}
