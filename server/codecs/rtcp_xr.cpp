#include "server/codecs/rtcp_xr.h"

#include <algorithm>
#include <climits>

#include "server/codecs/codec_registry.h"

namespace {

void put_be16(str& out, uint32_t v) {
  out.append_char(static_cast<char>(v >> 8));
  out.append_char(static_cast<char>(v));
}
void put_be32(str& out, uint32_t v) {
  put_be16(out, v >> 16);
  put_be16(out, v);
}
uint32_t be32_at(const str& s, int32_t i) {
  return (uint32_t{s.at(i)} << 24) | (uint32_t{s.at(i + 1)} << 16) | (uint32_t{s.at(i + 2)} << 8) | s.at(i + 3);
}
// The SSRC written into a block: the peer's, or zeros when it is not 4 bytes.
void put_ssrc(str& out, const str& ssrc) {
  if (ssrc.length() == 4)
    out += ssrc;
  else
    put_be32(out, 0);
}
void block_header(str& out, int type, int specific, int32_t words) {
  out.append_char(static_cast<char>(type));
  out.append_char(static_cast<char>(specific));
  put_be16(out, static_cast<uint32_t>(words));
}
int32_t at_most(int64_t value, int32_t limit) { return static_cast<int32_t>(std::min<int64_t>(value, limit)); }
// (part x 256 + whole / 2) / whole, at most 255; 0 without a whole.
int32_t fraction_256(int32_t part, int32_t whole) {
  if (whole <= 0) return 0;
  return at_most((int64_t{part} * 256 + whole / 2) / whole, 255);
}
int32_t to_ms(int64_t units, int32_t units_per_ms) { return static_cast<int32_t>((units + units_per_ms / 2) / units_per_ms); }
uint64_t isqrt(uint64_t v) {
  uint64_t r = 0, bit = uint64_t{1} << 62;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

}  // namespace

void rtcp_xr::reset() {
  std::vector<received_packet> keep;
  keep.swap(received);
  keep.clear();
  *this = rtcp_xr();
  received.swap(keep);  // the storage stays with the leg for the next call
}

void rtcp_xr::parse_sdp(const str& value) {
  loss_rle_max = dup_rle_max = rcpt_times_max = 0;
  stat_summary = voip_metrics = false;
  const int32_t n = value.length();
  int32_t i = 0;
  while (i < n) {
    while (i < n && value.at(i) == ' ') i++;
    const int32_t start = i;
    while (i < n && value.at(i) != ' ') i++;
    if (i == start) break;
    const str word = value.substr(start, i - start);
    const int32_t equals = word.find_char('=');
    const str name = equals < 0 ? word : word.left(equals);
    int32_t size = 65536;
    if (equals >= 0) {
      // Leading blanks, an optional sign and digits; no digits read as 0.
      const str argument = word.substr_from(equals + 1);
      int32_t j = 0;
      while (j < argument.length() && (argument.at(j) == ' ' || argument.at(j) == '\t')) j++;
      bool negative = false;
      if (j < argument.length() && (argument.at(j) == '-' || argument.at(j) == '+')) negative = argument.at(j++) == '-';
      int64_t v = 0;
      while (j < argument.length() && argument.at(j) >= '0' && argument.at(j) <= '9' && v <= 0x7FFFFFFF)
        v = v * 10 + (argument.at(j++) - '0');
      size = static_cast<int32_t>(std::min<int64_t>(v, 0x7FFFFFFF)) * (negative ? -1 : 1);
    }
    if (name.equals_nocase_cstring("pkt-loss-rle"))
      loss_rle_max = size;
    else if (name.equals_nocase_cstring("pkt-dup-rle"))
      dup_rle_max = size;
    else if (name.equals_nocase_cstring("pkt-rcpt-times"))
      rcpt_times_max = size;
    else if (name.equals_nocase_cstring("stat-summary"))
      stat_summary = true;
    else if (name.equals_nocase_cstring("voip-metrics"))
      voip_metrics = true;
  }
  enabled = voip_metrics || stat_summary || loss_rle_max > 0 || dup_rle_max > 0 || rcpt_times_max > 0;
  if (!enabled) received.clear();  // no report will take them
}

void rtcp_xr::add_packet(uint32_t seq, uint32_t rtp_timestamp, uint32_t arrival) {
  if (received.capacity() < static_cast<size_t>(received_capacity)) received.reserve(received_capacity);
  auto place = received.end();
  if (!received.empty() && received.back().seq >= seq)
    place = std::lower_bound(received.begin(), received.end(), seq,
                             [](const received_packet& p, uint32_t s) { return p.seq < s; });
  if (place != received.end() && place->seq == seq) {
    place->count += 1;
    return;
  }
  if (static_cast<int32_t>(received.size()) >= received_capacity) return;
  received.insert(place, received_packet{seq, rtp_timestamp, arrival, 1});
}

void rtcp_xr::add_jitter_sample(uint32_t rtp_timestamp, uint32_t arrival, int32_t clock_units_per_ms) {
  if (clock_units_per_ms <= 0) clock_units_per_ms = 8;
  if (clock_units_per_ms != units_per_ms) {
    // Another clock: the old differences and figures mean other units.
    units_per_ms = clock_units_per_ms;
    jitter_started = false;
    jitter = jitter_min = jitter_max = jitter_samples = 0;
    jitter_sum = jitter_sum_sq = 0;
  }
  if (jitter_started) {
    const int32_t d = static_cast<int32_t>((rtp_timestamp - last_rtp_timestamp) - (arrival - jitter_last_arrival));
    const int32_t a = d == INT32_MIN ? INT32_MAX : (d < 0 ? -d : d);
    if (a < jitter_min || jitter_samples == 0) jitter_min = a;
    if (a > jitter_max) jitter_max = a;
    jitter_sum += a;
    jitter_samples += 1;
    jitter_sum_sq += int64_t{a} * a;
    jitter += (a - jitter) / 16;
  }
  last_rtp_timestamp = rtp_timestamp;
  jitter_last_arrival = arrival;
  jitter_started = true;
}

void rtcp_xr::on_rrtr(const str& block, uint64_t monotonic_ns) {
  if (block.length() < 12) return;  // no whole NTP time stamp
  lrr = block.substr(6, 4);
  lrr_time = monotonic_ns;
}

void rtcp_xr::on_dlrr(const str& own_ssrc, const str& block, uint64_t wall_ms) {
  if (own_ssrc.length() != 4) return;
  const uint32_t seconds = static_cast<uint32_t>(wall_ms / 1000 + 2208988800u);
  const uint32_t fraction = static_cast<uint32_t>(wall_ms % 1000) * 4294967u;
  const uint32_t now = ((seconds & 0xFFFFu) << 16) | (fraction >> 16);
  for (int32_t i = 4; i + 12 <= block.length(); i += 12) {
    if (block.substr(i, 4) != own_ssrc) continue;
    add_rtt(static_cast<int32_t>(now - be32_at(block, i + 4) - be32_at(block, i + 8)));
  }
}

void rtcp_xr::add_rtt(int32_t sample) {
  if (sample < 0 || sample >= 655360) return;
  rtt = static_cast<int32_t>((int64_t{rtt} * rtt_samples + sample) / (rtt_samples + 1));
  if (rtt_samples < 16) rtt_samples += 1;
}

void rtcp_xr::feed_model(bool received_flag, uint32_t arrival) {
  history = (history << 1) | (received_flag ? 1u : 0u);
  std::copy(window + 1, window + 18, window);
  window[17] = received_flag ? arrival : 0;
  if (received_flag) {
    if (packets == 0) first_arrival = arrival;
    last_arrival = arrival;
  }
  packets += 1;
  const bool l16 = (history & (1u << 16)) == 0;
  const bool r16 = (history & 0xFFFFu) == 0xFFFFu;
  auto back = [&](int k) { return window[17 - k]; };
  if (!in_burst) {
    if (l16 && !r16) {
      in_burst = true;
      period_start = back(17);
    }
  } else if (!l16 && r16) {
    in_burst = false;
    burst_duration += static_cast<int32_t>(back(15) - period_start) / 8;
    period_start = back(15);
    bursts += 1;
  }
  if (l16) {
    lost += 1;
    (in_burst ? burst_lost : gap_lost) += 1;
  }
  (in_burst ? burst_packets : gap_packets) += 1;
}

void rtcp_xr::compute_voip_metrics(const str& peer_ssrc, int32_t codec, int32_t packet_ms) {
  // A peer jumping its sequence numbers far ahead would have the model
  // walk billions of losses; a report feeds at most one cycle of them.
  uint32_t loss_budget = 65536;
  for (const received_packet& p : received) {
    if (packets > 0 && p.seq > model_seq) {
      const uint32_t missing = std::min(p.seq - model_seq - 1, loss_budget);
      loss_budget -= missing;
      for (uint32_t k = 0; k < missing; k++) feed_model(false, 0);
    }
    feed_model(true, p.arrival);
    model_seq = p.seq;
  }
  int64_t d_b = burst_duration;
  int64_t n_b = bursts;
  if (in_burst) {
    d_b += static_cast<int32_t>(last_arrival - period_start + 4) / 8;
    n_b += 1;
  }
  const int64_t n_g = int64_t{bursts} + 1;
  const int64_t total = static_cast<int32_t>(last_arrival - first_arrival + 4) / 8;
  const int64_t d_g = total - d_b;
  mean_burst_ms = n_b > 0 ? std::max(0, at_most((d_b + n_b / 2) / n_b, 65535)) : 0;
  mean_gap_ms = std::max(0, at_most((d_g + n_g / 2) / n_g, 65535));
  gap_duration = static_cast<int32_t>(d_g);
  loss_rate = fraction_256(lost, packets);
  discard_rate = fraction_256(discarded, packets);
  burst_density = fraction_256(burst_lost, burst_packets);
  gap_density = fraction_256(gap_lost, gap_packets);
  const int32_t rtd = static_cast<int32_t>(int64_t{rtt} * 1000 / 65536);
  const int32_t mos_lq = mos_listening(codec);
  const int32_t mos_cq = mos_conversational(codec, packet_ms, rtd, mean_jitter_ms, packets, lost);

  str b;
  b.reserve(36);
  block_header(b, 7, 0, 8);
  put_ssrc(b, peer_ssrc);
  b.append_char(static_cast<char>(loss_rate));
  b.append_char(static_cast<char>(discard_rate));
  b.append_char(static_cast<char>(burst_density));
  b.append_char(static_cast<char>(gap_density));
  put_be16(b, static_cast<uint32_t>(mean_burst_ms));
  put_be16(b, static_cast<uint32_t>(mean_gap_ms));
  put_be16(b, static_cast<uint32_t>(std::clamp(rtd, 0, 65535)));
  put_be16(b, 0);  // end-system delay
  b.append_char(127);  // signal level
  b.append_char(127);  // noise level
  b.append_char(127);  // residual echo return loss
  b.append_char(16);   // Gmin
  b.append_char(0);    // R factor
  b.append_char(0);    // external R factor
  b.append_char(static_cast<char>(mos_lq));
  b.append_char(static_cast<char>(mos_cq));
  put_be32(b, 0);  // receiver configuration, reserved, jitter buffer nominal delay
  put_be32(b, 0);  // jitter buffer maximum and absolute maximum delay
  voip_metrics_block = b;
}

void rtcp_xr::compute_stat_summary(const str& peer_ssrc) {
  uint32_t begin = 0, end = 0, lost_packets = 0, dup_packets = 0;
  if (!received.empty()) {
    begin = received.front().seq;
    end = received.back().seq + 1;
    lost_packets = end - begin - static_cast<uint32_t>(received.size());
    for (const received_packet& p : received)
      if (p.count > 1) dup_packets += 1;
  }
  int64_t mean = 0, deviation = 0;
  if (jitter_samples >= 1) {
    mean = (jitter_sum + jitter_samples / 2) / jitter_samples;
    const int64_t variance = (jitter_sum_sq + jitter_samples / 2) / jitter_samples - mean * mean;
    if (variance >= 1) deviation = static_cast<int64_t>(isqrt(static_cast<uint64_t>(variance)));
  }
  mean_jitter_ms = to_ms(mean, units_per_ms);

  str b;
  b.reserve(40);
  block_header(b, 6, 0xE0, 9);
  put_ssrc(b, peer_ssrc);
  put_be16(b, begin);
  put_be16(b, end);
  put_be32(b, lost_packets);
  put_be32(b, dup_packets);
  put_be32(b, static_cast<uint32_t>(to_ms(jitter_min, units_per_ms)));
  put_be32(b, static_cast<uint32_t>(to_ms(jitter_max, units_per_ms)));
  put_be32(b, static_cast<uint32_t>(mean_jitter_ms));
  put_be32(b, static_cast<uint32_t>(to_ms(deviation, units_per_ms)));
  put_be32(b, 0);  // no TTL or hop limit
  stat_summary_block = b;
}

str rtcp_xr::build_packet(const str& peer_ssrc, const str& own_ssrc, uint64_t monotonic_ns) {
  if (received.empty()) return str();
  if (!enabled) {
    received.clear();
    return str();
  }
  if (!last_seq_set) {
    last_seq = received.front().seq - 1;
    last_seq_set = true;
  }
  str blocks;
  if (loss_rle_max > 0) blocks += loss_rle_block(peer_ssrc);
  if (dup_rle_max > 0) blocks += dup_rle_block(peer_ssrc);
  if (rcpt_times_max > 0) blocks += receipt_times_block(peer_ssrc);
  if (lrr.length() == 4) blocks += dlrr_block(peer_ssrc, monotonic_ns);
  if (stat_summary) blocks += stat_summary_block;
  if (voip_metrics) blocks += voip_metrics_block;
  last_seq = received.back().seq;
  received.clear();
  lrr.clear();
  lrr_time = 0;
  str packet;
  packet.reserve(8 + blocks.length());
  packet.append_char(static_cast<char>(0x80));
  packet.append_char(static_cast<char>(207));
  put_be16(packet, static_cast<uint32_t>((blocks.length() + 4) / 4));
  put_ssrc(packet, own_ssrc);
  packet += blocks;
  return packet;
}

str rtcp_xr::loss_rle_block(const str& peer_ssrc) const { return rle_block(1, peer_ssrc, loss_rle_max); }
str rtcp_xr::dup_rle_block(const str& peer_ssrc) const { return rle_block(2, peer_ssrc, dup_rle_max); }

str rtcp_xr::rle_block(int type, const str& peer_ssrc, int32_t maximum) const {
  if (maximum <= 0) return str();
  rle_encoder encoder;
  for (int thinning = 0; thinning <= 15; thinning++) {
    const uint32_t step = 1u << thinning;
    uint32_t prev = last_seq;
    for (const received_packet& p : received) {
      if (p.seq % step != 0) continue;
      if (p.seq > prev) {
        // Multiples of the step strictly between prev and this packet.
        const uint64_t first = (uint64_t{prev} / step + 1) * step;
        const uint64_t missing = (uint64_t{p.seq} - 1) / step - uint64_t{prev} / step;
        if (missing > 0) encoder.add_bits(static_cast<uint32_t>(first), step, 0, missing, maximum);
      }
      encoder.add_bit(p.seq, type == 1 ? 1 : (p.count > 1 ? 1 : 0));
      prev = p.seq;
      if (encoder.chunks.length() >= maximum) break;  // cannot fit any more
    }
    str block = encoder.finish(type, thinning, peer_ssrc);
    if (block.length() < maximum) return block;
  }
  return str();
}

str rtcp_xr::receipt_times_block(const str& peer_ssrc) const {
  if (rcpt_times_max <= 0) return str();
  str segments, run;
  for (int thinning = 0; thinning <= 15; thinning++) {
    const uint32_t step = 1u << thinning;
    segments.clear();
    run.clear();
    uint32_t prev = last_seq, begin = 0;
    auto close = [&] {
      put_be16(segments, begin);
      put_be16(segments, prev + 1);
      segments += run;
      run.clear();
    };
    for (const received_packet& p : received) {
      if (segments.length() + run.length() >= rcpt_times_max) break;
      if (p.seq % step != 0) continue;
      if (!run.empty() && p.seq != prev + step) close();
      if (run.empty()) begin = p.seq;
      put_be32(run, p.arrival);
      prev = p.seq;
    }
    if (!run.empty()) close();
    str block;
    block_header(block, 3, thinning, segments.length() / 4 + 1);
    put_ssrc(block, peer_ssrc);
    block += segments;
    if (block.length() < rcpt_times_max) return block;
  }
  return str();
}

str rtcp_xr::dlrr_block(const str& peer_ssrc, uint64_t monotonic_ns) const {
  if (lrr.length() != 4) return str();
  const uint64_t elapsed_ms = monotonic_ns > lrr_time ? (monotonic_ns - lrr_time + 500000) / 1000000 : 0;
  str b;
  b.reserve(16);
  block_header(b, 5, 0, 3);
  put_ssrc(b, peer_ssrc);
  b += lrr;
  put_be32(b, static_cast<uint32_t>(elapsed_ms * 65536 / 1000));
  return b;
}

void rle_encoder::write_chunk(uint32_t chunk) { put_be16(chunks, chunk); }

void rle_encoder::add_bit(uint32_t seq, int bit) {
  if (begin < 0) begin = seq;
  end = seq + 1;
  if (vector_mode) {
    vector = (vector << 1) | static_cast<uint32_t>(bit);
    if (++count == 15) {
      write_chunk(0x8000u | vector);
      vector_mode = false;
      count = 0;
    }
  } else if (count == 0) {
    run_type = bit;
    count = 1;
  } else if (count == 16383) {
    write_run();
    run_type = bit;
    count = 1;
  } else if (bit == run_type) {
    count += 1;
  } else if (count >= 15) {
    write_run();
    run_type = bit;
    count = 1;
  } else {
    vector_mode = true;
    vector = 0;
    for (int32_t i = 0; i < count; i++) vector = (vector << 1) | static_cast<uint32_t>(run_type);
    vector = (vector << 1) | static_cast<uint32_t>(bit);
    if (++count == 15) {
      write_chunk(0x8000u | vector);
      vector_mode = false;
      count = 0;
    }
  }
}

void rle_encoder::add_bits(uint32_t first_seq, uint32_t step, int bit, uint64_t n, int32_t max_bytes) {
  uint32_t seq = first_seq;
  while (n > 0 && chunks.length() < max_bytes) {
    if (!vector_mode && (count == 0 || (bit == run_type && count < 16383))) {
      // Extend the run as far as it goes at once.
      if (count == 0) run_type = bit;
      const uint64_t take = std::min<uint64_t>(n, static_cast<uint64_t>(16383 - count));
      if (begin < 0) begin = seq;
      count += static_cast<int32_t>(take);
      seq += static_cast<uint32_t>((take - 1) * step);
      end = seq + 1;
      seq += step;
      n -= take;
    } else {
      add_bit(seq, bit);
      seq += step;
      n -= 1;
    }
  }
}

str rle_encoder::finish(int type, int thinning, const str& ssrc) {
  if (vector_mode)
    write_chunk(0x8000u | (vector << (15 - count)));
  else
    write_run();
  if (chunks.length() % 4 != 0) write_chunk(0);
  str block;
  block.reserve(12 + chunks.length());
  block_header(block, type, thinning & 15, chunks.length() / 4 + 2);
  put_ssrc(block, ssrc);
  put_be16(block, begin < 0 ? 0xFFFFu : static_cast<uint32_t>(begin));
  put_be16(block, begin < 0 ? 0xFFFFu : end);
  block += chunks;
  *this = rle_encoder();
  return block;
}

int32_t codec_mos_base(int32_t codec) {
  if (codec == codec_id_internal) return 8600;
  if (codec < 0) return 0;
  if (codec == codec_id_pcmu || codec == codec_id_pcma) return 8400;
  if (codec == codec_id_gsm) return 7200;
  if (codec == codec_id_g726) return 7800;
  if (codec == codec_id_g722) return 8600;
  if (codec == codec_id_g729) return 7000;
  if (codec == codec_id_opus) return 10000;
  if (codec == codec_id_cn) return 7000;
  if (codec == codec_id_l16 || codec == codec_id_l16l || codec == codec_id_l16b) return 8600;
  return 0;
}

int32_t mos_listening(int32_t codec) {
  const int32_t base = codec_mos_base(codec);
  return base == 0 ? 127 : base / 200;
}

int32_t mos_conversational(int32_t codec, int32_t packet_ms, int32_t round_trip_ms, int32_t mean_jitter_ms,
                           int32_t packets, int32_t lost) {
  const int64_t base = codec_mos_base(codec);
  if (base == 0) return 127;
  const int64_t d = int64_t{round_trip_ms} / 2 + packet_ms;
  int64_t q = base * 200000 / (d * d + 200000);
  q = mean_jitter_ms >= 0 && mean_jitter_ms < 400 ? q * (400 - mean_jitter_ms) / 400 : 0;
  if (packets > 0 && lost <= packets) {
    const int64_t r = int64_t{packets} - 4 * int64_t{lost};
    q = r >= 0 ? q * r / packets : 0;
  }
  return static_cast<int32_t>(std::clamp<int64_t>((q + 100) / 200, 10, 50));
}
