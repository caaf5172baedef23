// RTCP extended reports (RFC 3611) of one media leg: which report blocks the
// peer asked for in SDP, the RTP packets received since the last report, the
// interarrival jitter, the loss and burst model with its MOS estimate, the
// round-trip time, and the blocks and XR packet built from them.
//
// Part of a call leg; used under srv_run_mutex (media thread for RTP and
// RTCP, SIP threads for SDP). No allocation per packet: the packets of a
// report go into storage reserved once per leg.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

struct rtcp_xr {
  // One received RTP packet, by extended sequence number.
  struct received_packet {
    uint32_t seq = 0;
    uint32_t rtp_timestamp = 0;
    uint32_t arrival = 0;  // 1/8000 s of the monotonic clock
    uint32_t count = 0;    // times received
  };
  // Packets kept between two reports at most; a report every 5 s of 10 ms
  // packets holds 500. What comes beyond is not recorded.
  static constexpr int32_t received_capacity = 4096;

  bool enabled = false;
  int32_t loss_rle_max = 0;
  int32_t dup_rle_max = 0;
  int32_t rcpt_times_max = 0;
  bool stat_summary = false;
  bool voip_metrics = false;
  uint32_t last_seq = 0;
  bool last_seq_set = false;
  std::vector<received_packet> received;  // ascending by seq, unique
  str lrr;                                // middle 32 bits of the peer's last RRTR, 4 bytes, or empty
  uint64_t lrr_time = 0;                  // monotonic ns at which it arrived
  int32_t rtt = 0;                        // average round trip in 1/65536 s
  int32_t rtt_samples = 0;

  // Loss and burst model (Gmin 16) and its results.
  bool in_burst = false;
  uint32_t history = 0xFFFFFFFFu;  // 1 received, 0 lost; newest in bit 0
  uint32_t window[18] = {};        // arrivals of the last 18 packets fed, oldest first; 0 when lost
  int32_t packets = 0;
  int32_t lost = 0;
  int32_t discarded = 0;
  uint32_t period_start = 0;
  int32_t burst_lost = 0;
  int32_t burst_packets = 0;
  int32_t gap_lost = 0;
  int32_t gap_packets = 0;
  int32_t burst_duration = 0;
  uint32_t model_seq = 0;
  uint32_t first_arrival = 0;
  uint32_t last_arrival = 0;
  int32_t bursts = 0;
  int32_t mean_burst_ms = 0;
  int32_t mean_gap_ms = 0;
  int32_t loss_rate = 0;
  int32_t discard_rate = 0;
  int32_t burst_density = 0;
  int32_t gap_density = 0;
  int32_t gap_duration = 0;

  str stat_summary_block;
  str voip_metrics_block;

  // Jitter estimator (RFC 3550), in the units of the arrivals given.
  int32_t mean_jitter_ms = 0;
  bool jitter_started = false;
  uint32_t last_rtp_timestamp = 0;
  uint32_t jitter_last_arrival = 0;
  int32_t jitter_min = 0;
  int32_t jitter_max = 0;
  int32_t jitter = 0;
  int32_t jitter_samples = 0;
  int64_t jitter_sum = 0;
  int64_t jitter_sum_sq = 0;
  int32_t units_per_ms = 8;  // time-stamp units per ms of the stream measured

  void reset();
  // The value of an a=rtcp-xr attribute of the peer's SDP.
  void parse_sdp(const str& value);
  // An accepted RTP packet while `enabled`: extended sequence number, RTP
  // time stamp, arrival in 1/8000 s.
  void add_packet(uint32_t seq, uint32_t rtp_timestamp, uint32_t arrival);
  // Every accepted audio packet: its time stamp and its arrival in the
  // stream's own clock, `units_per_ms` units per ms (8 for 8 kHz time
  // stamps, 48 for Opus). A change of clock starts the differences afresh.
  void add_jitter_sample(uint32_t rtp_timestamp, uint32_t arrival, int32_t units_per_ms = 8);
  // The jitter in ms.
  int32_t jitter_ms() const { return (jitter + units_per_ms / 2) / units_per_ms; }

  // The peer's Receiver Reference Time block (whole, header included), with
  // the monotonic time in ns it arrived at; its DLRR block with the own SSRC
  // and the wall-clock time in ms since 1970; one round-trip sample in
  // 1/65536 s.
  void on_rrtr(const str& block, uint64_t monotonic_ns);
  void on_dlrr(const str& own_ssrc, const str& block, uint64_t wall_ms);
  void add_rtt(int32_t sample);

  // At each report, in this order: the VoIP metrics (into
  // `voip_metrics_block`), the statistics summary (into
  // `stat_summary_block`), then the XR packet, empty when nothing was
  // received since the last one. The packets of the report leave
  // `received` whether or not a packet goes out.
  void compute_voip_metrics(const str& peer_ssrc, int32_t codec, int32_t packet_ms);
  void compute_stat_summary(const str& peer_ssrc);
  str build_packet(const str& peer_ssrc, const str& own_ssrc, uint64_t monotonic_ns);

  // The single blocks; empty when one does not fit the peer's maximum.
  str loss_rle_block(const str& peer_ssrc) const;
  str dup_rle_block(const str& peer_ssrc) const;
  str receipt_times_block(const str& peer_ssrc) const;
  str dlrr_block(const str& peer_ssrc, uint64_t monotonic_ns) const;

 private:
  void feed_model(bool received_flag, uint32_t arrival);
  str rle_block(int type, const str& peer_ssrc, int32_t maximum) const;
};

// The run-length encoder of one Loss or Duplicate RLE block.
struct rle_encoder {
  bool vector_mode = false;
  int32_t count = 0;     // bits in the run, or in the vector
  int run_type = 0;
  uint32_t vector = 0;   // vector bits, the earliest highest
  str chunks;
  int64_t begin = -1;    // first sequence number given a bit, -1 none yet
  uint32_t end = 0;

  void add_bit(uint32_t seq, int bit);
  // `n` equal bits for the sequence numbers first_seq, first_seq + step, ...
  void add_bits(uint32_t first_seq, uint32_t step, int bit, uint64_t n, int32_t max_bytes);
  // The whole block (type 1 or 2, thinning T) with its SSRC; resets.
  str finish(int type, int thinning, const str& ssrc);

 private:
  void write_chunk(uint32_t chunk);
  void write_run() { write_chunk(static_cast<uint32_t>(run_type << 14) | static_cast<uint32_t>(count)); }
};

// MOS base of a codec times 2000; 0 for a codec without an estimate.
int32_t codec_mos_base(int32_t codec);
// Listening and conversational MOS estimates times 10; 127 unavailable.
int32_t mos_listening(int32_t codec);
int32_t mos_conversational(int32_t codec, int32_t packet_ms, int32_t round_trip_ms, int32_t mean_jitter_ms,
                           int32_t packets, int32_t lost);
