// RTCP extended reports of a leg: the peer's a=rtcp-xr options, the packets
// kept between reports, round trips, jitter, the loss and burst model with
// its MOS estimate, and the blocks and packet built from them.
#include "server/codecs/rtcp_xr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "server/codecs/codec_registry.h"

namespace {

const str peer_ssrc("\xAA\xBB\xCC\xDD", 4);
const str own_ssrc("\x01\x02\x03\x04", 4);

uint32_t be16(const str& s, int32_t i) { return (uint32_t{s.at(i)} << 8) | s.at(i + 1); }
uint32_t be32(const str& s, int32_t i) { return (be16(s, i) << 16) | be16(s, i + 2); }

// A record that takes every block, fed with the given sequence numbers
// received once each, 20 ms (160 units) apart by sequence number.
rtcp_xr fed(const std::vector<uint32_t>& seqs, const char* options = "pkt-loss-rle pkt-dup-rle pkt-rcpt-times "
                                                                    "stat-summary voip-metrics") {
  rtcp_xr xr;
  xr.parse_sdp(str(options));
  for (uint32_t s : seqs) xr.add_packet(s, s * 160, s * 160);
  return xr;
}
std::vector<uint32_t> range(uint32_t from, uint32_t to, uint32_t skip = 0xFFFFFFFF) {
  std::vector<uint32_t> v;
  for (uint32_t s = from; s < to; s++)
    if (s != skip) v.push_back(s);
  return v;
}

}  // namespace

TEST(rtcp_xr_options, AttributeValuesGiveBlocksAndMaxima) {
  const struct {
    const char* value;
    int32_t loss, dup, rcpt;
    bool stat, voip, enabled;
  } cases[] = {
      {"pkt-loss-rle", 65536, 0, 0, false, false, true},
      {"pkt-loss-rle=0", 0, 0, 0, false, false, false},
      {"pkt-loss-rle=-5", -5, 0, 0, false, false, false},
      {"pkt-loss-rle=400 pkt-dup-rle=200 pkt-rcpt-times=100", 400, 200, 100, false, false, true},
      {"PKT-Loss-RLE=300   Voip-Metrics", 300, 0, 0, false, true, true},
      {"rcvr-rtt=all", 0, 0, 0, false, false, false},
      {"stat-summary=loss,dup,jitt", 0, 0, 0, true, false, true},
      {"pkt-rcpt-times=abc", 0, 0, 0, false, false, false},
      {"bogus=1 =2 voip-metrics=x", 0, 0, 0, false, true, true},
      {"", 0, 0, 0, false, false, false},
  };
  for (const auto& c : cases) {
    rtcp_xr xr;
    xr.parse_sdp(str("pkt-dup-rle=9 stat-summary"));  // replaced by the next value
    xr.parse_sdp(str(c.value));
    EXPECT_EQ(xr.loss_rle_max, c.loss) << c.value;
    EXPECT_EQ(xr.dup_rle_max, c.dup) << c.value;
    EXPECT_EQ(xr.rcpt_times_max, c.rcpt) << c.value;
    EXPECT_EQ(xr.stat_summary, c.stat) << c.value;
    EXPECT_EQ(xr.voip_metrics, c.voip) << c.value;
    EXPECT_EQ(xr.enabled, c.enabled) << c.value;
  }
}

TEST(rtcp_xr_received, DuplicatesKeepTheFirstArrivalAndOrderHolds) {
  rtcp_xr xr = fed({});
  xr.add_packet(10, 1, 100);
  xr.add_packet(12, 3, 300);
  xr.add_packet(11, 2, 200);
  xr.add_packet(10, 1, 150);
  xr.add_packet(10, 1, 170);
  ASSERT_EQ(xr.received.size(), 3u);
  EXPECT_EQ(xr.received[0].seq, 10u);
  EXPECT_EQ(xr.received[0].arrival, 100u);
  EXPECT_EQ(xr.received[0].count, 3u);
  EXPECT_EQ(xr.received[1].seq, 11u);
  EXPECT_EQ(xr.received[2].seq, 12u);
}

TEST(rtcp_xr_received, BoundedAndDroppedWhenNoReportTakesThem) {
  rtcp_xr xr = fed({});
  for (uint32_t s = 0; s < 3 * rtcp_xr::received_capacity; s++) xr.add_packet(s, s, s);
  EXPECT_EQ(static_cast<int32_t>(xr.received.size()), rtcp_xr::received_capacity);
  xr.parse_sdp(str("rcvr-rtt=all"));  // nothing to send any more
  EXPECT_TRUE(xr.received.empty());
  xr.add_packet(1, 1, 1);  // what the caller would not do while disabled
  EXPECT_TRUE(xr.build_packet(peer_ssrc, own_ssrc, 0).empty());
  EXPECT_TRUE(xr.received.empty());
}

TEST(rtcp_xr_round_trip, SamplesAverageOverSixteen) {
  const struct {
    std::vector<int32_t> samples;
    int32_t rtt, count;
  } cases[] = {
      {{6553}, 6553, 1},
      {{100, 200, 300}, 200, 3},
      {{-1, 655360, 700000}, 0, 0},  // negative or 10 s and more: unused
      {{655359}, 655359, 1},
  };
  for (const auto& c : cases) {
    rtcp_xr xr;
    for (int32_t s : c.samples) xr.add_rtt(s);
    EXPECT_EQ(xr.rtt, c.rtt);
    EXPECT_EQ(xr.rtt_samples, c.count);
  }
  rtcp_xr xr;
  for (int i = 0; i < 20; i++) xr.add_rtt(1700);
  EXPECT_EQ(xr.rtt_samples, 16);
  xr.add_rtt(1700 + 17 * 100);  // one seventeenth of the step
  EXPECT_EQ(xr.rtt, 1800);
}

TEST(rtcp_xr_round_trip, DlrrSubBlocksAboutTheLeg) {
  // Wall clock 1000.5 s after 1970: NTP middle bits of (1000 + 2208988800) s.
  const uint64_t wall = 1000500;
  const uint32_t now = ((static_cast<uint32_t>(1000 + 2208988800u) & 0xFFFF) << 16) | ((500u * 4294967u) >> 16);
  auto sub = [](const str& ssrc, uint32_t lrr, uint32_t dlrr) {
    str s = ssrc;
    for (uint32_t v : {lrr, dlrr})
      for (int k = 3; k >= 0; k--) s.append_char(static_cast<char>(v >> (8 * k)));
    return s;
  };
  rtcp_xr xr;
  str block = str("\x05\x00\x00\x09", 4) + sub(peer_ssrc, now - 3000, 1000) + sub(own_ssrc, now - 5000, 1000);
  block += sub(own_ssrc, now - 100, 0).left(10);  // cut short: ignored
  xr.on_dlrr(own_ssrc, block, wall);
  EXPECT_EQ(xr.rtt_samples, 1);
  EXPECT_EQ(xr.rtt, 4000);
}

TEST(rtcp_xr_jitter, PacedStreamHasNoneAndFiguresAreInMs) {
  rtcp_xr paced;
  for (uint32_t i = 0; i < 100; i++) paced.add_jitter_sample(1000 + i * 160, 5000 + i * 160);
  EXPECT_EQ(paced.jitter, 0);
  EXPECT_EQ(paced.jitter_ms(), 0);

  // Every other packet 80 units (10 ms) late.
  rtcp_xr xr = fed(range(0, 4));
  for (uint32_t i = 0; i < 200; i++) xr.add_jitter_sample(i * 160, i * 160 + (i % 2) * 80);
  EXPECT_EQ(xr.jitter_min, 80);
  EXPECT_EQ(xr.jitter_max, 80);
  EXPECT_NEAR(xr.jitter, 80, 16);
  xr.compute_stat_summary(peer_ssrc);
  const str& b = xr.stat_summary_block;
  ASSERT_EQ(b.length(), 40);
  EXPECT_EQ(be32(b, 0), 0x06E00009u);
  EXPECT_EQ(b.substr(4, 4), peer_ssrc);
  EXPECT_EQ(be16(b, 8), 0u);
  EXPECT_EQ(be16(b, 10), 4u);
  EXPECT_EQ(be32(b, 20), 10u);  // min, max, mean 10 ms, deviation 0
  EXPECT_EQ(be32(b, 24), 10u);
  EXPECT_EQ(be32(b, 28), 10u);
  EXPECT_EQ(be32(b, 32), 0u);
  EXPECT_EQ(xr.mean_jitter_ms, 10);

  // Opus arrivals in its own 48 kHz clock: the same 10 ms.
  rtcp_xr opus;
  for (uint32_t i = 0; i < 200; i++) opus.add_jitter_sample(i * 960, i * 960 + (i % 2) * 480, 48);
  EXPECT_NEAR(opus.jitter_ms(), 10, 2);
}

TEST(rtcp_xr_summary, LostAndDuplicatesOfTheReport) {
  rtcp_xr xr = fed(range(65530, 65545, 65540));  // one lost across the 16-bit wrap
  xr.add_packet(65533, 0, 0);
  xr.add_packet(65534, 0, 0);
  xr.add_packet(65534, 0, 0);
  xr.compute_stat_summary(peer_ssrc);
  const str& b = xr.stat_summary_block;
  EXPECT_EQ(be16(b, 8), 65530u);
  EXPECT_EQ(be16(b, 10), 65545u - 65536u);
  EXPECT_EQ(be32(b, 12), 1u);
  EXPECT_EQ(be32(b, 16), 2u);
}

TEST(rtcp_xr_model, LossesBurstsAndRates) {
  // Nothing received.
  rtcp_xr none = fed({});
  none.compute_voip_metrics(peer_ssrc, codec_id_pcmu, 20);
  EXPECT_EQ(none.loss_rate, 0);
  EXPECT_EQ(none.mean_gap_ms, 0);
  EXPECT_EQ(none.mean_burst_ms, 0);
  EXPECT_EQ(none.burst_density, 0);

  // One loss among 200: a gap loss, counted once 16 packets later.
  rtcp_xr single = fed(range(1000, 1200, 1100));
  single.compute_voip_metrics(peer_ssrc, codec_id_pcmu, 20);
  EXPECT_EQ(single.lost, 1);
  EXPECT_EQ(single.burst_density, 0);
  EXPECT_EQ(single.gap_density, (256 + single.gap_packets / 2) / single.gap_packets);
  EXPECT_EQ(single.loss_rate, (256 + 100) / 200);
  EXPECT_FALSE(single.in_burst);

  // Two losses 10 apart open a burst; a report during it counts the running
  // burst once, a later one after it ended counts it once with its full length.
  rtcp_xr burst = fed(range(0, 35, 10));
  burst.add_packet(0, 0, 0);  // keep ordering obvious: 0 is a duplicate
  burst.received.erase(burst.received.begin() + 20);  // 21 lost as well
  burst.compute_voip_metrics(peer_ssrc, codec_id_pcmu, 20);
  EXPECT_TRUE(burst.in_burst);
  EXPECT_EQ(burst.bursts, 0);
  EXPECT_EQ(burst.period_start, 9u * 160);  // the packet before the first loss
  EXPECT_EQ(burst.mean_burst_ms, (34 * 160 - 9 * 160 + 4) / 8);
  burst.received.clear();
  for (uint32_t s = 35; s < 80; s++) burst.add_packet(s, s * 160, s * 160);
  burst.compute_voip_metrics(peer_ssrc, codec_id_pcmu, 20);
  EXPECT_FALSE(burst.in_burst);
  EXPECT_EQ(burst.bursts, 1);
  EXPECT_EQ(burst.lost, 2);
  EXPECT_EQ(burst.burst_lost, 2);
  // The burst ends when 17 in a row followed the second loss: at packet 38,
  // lasting up to the packet 15 places back (23).
  EXPECT_EQ(burst.burst_duration, (23 - 9) * 160 / 8);
  EXPECT_EQ(burst.mean_burst_ms, burst.burst_duration);
  EXPECT_GT(burst.burst_density, burst.gap_density);
}

TEST(rtcp_xr_model, ReportsFollowEachOtherWithoutCountingTwice) {
  rtcp_xr xr = fed(range(0, 100));
  xr.compute_voip_metrics(peer_ssrc, codec_id_pcmu, 20);
  EXPECT_TRUE(xr.build_packet(peer_ssrc, own_ssrc, 0).length() > 0);
  for (uint32_t s = 110; s < 200; s++) xr.add_packet(s, s * 160, s * 160);  // 10 lost between reports
  xr.compute_voip_metrics(peer_ssrc, codec_id_pcmu, 20);
  EXPECT_EQ(xr.packets, 200);
  EXPECT_EQ(xr.lost, 10);
  EXPECT_EQ(xr.loss_rate, (10 * 256 + 100) / 200);
}

TEST(rtcp_xr_model, SequenceJumpStaysBounded) {
  rtcp_xr xr = fed({5, 0x7FFFFFF0u});
  const auto start = std::chrono::steady_clock::now();
  xr.compute_voip_metrics(peer_ssrc, codec_id_pcmu, 20);
  const str packet = xr.build_packet(peer_ssrc, own_ssrc, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // not billions of steps
  EXPECT_GT(packet.length(), 8);
}

TEST(rtcp_xr_mos, EstimatesPerCodec) {
  const struct {
    int32_t codec, packet_ms, rtd, jitter, packets, lost;
    int32_t lq, cq;
  } cases[] = {
      {codec_id_pcmu, 20, 0, 0, 0, 0, 42, 42},        // q = 8400 x 200000 / 200400 = 8383
      {codec_id_pcma, 20, 0, 0, 1000, 0, 42, 42},
      {codec_id_opus, 20, 0, 0, 0, 0, 50, 50},
      {codec_id_g729, 20, 0, 0, 0, 0, 35, 35},
      {codec_id_internal, 20, 0, 0, 0, 0, 43, 43},
      {codec_id_pcmu, 20, 0, 400, 0, 0, 42, 10},      // jitter of 400 ms
      {codec_id_pcmu, 20, 0, 0, 100, 25, 42, 10},     // a quarter lost
      {codec_id_pcmu, 20, 0, 200, 0, 0, 42, 21},
      {codec_id_pcmu, 20, 600, 0, 0, 0, 42, 28},      // d = 320: 8400 x 200000 / 302400 = 5555
      {codec_id_telephone_event, 20, 0, 0, 0, 0, 127, 127},
      {-1, 20, 0, 0, 0, 0, 127, 127},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mos_listening(c.codec), c.lq) << c.codec;
    EXPECT_EQ(mos_conversational(c.codec, c.packet_ms, c.rtd, c.jitter, c.packets, c.lost), c.cq)
        << c.codec << " " << c.rtd << " " << c.jitter << " " << c.lost;
  }
}

TEST(rtcp_xr_blocks, VoipMetricsLayout) {
  rtcp_xr xr = fed(range(0, 50));
  xr.add_rtt(65536 / 10);  // 100 ms
  xr.compute_voip_metrics(peer_ssrc, codec_id_pcmu, 20);
  const str& b = xr.voip_metrics_block;
  ASSERT_EQ(b.length(), 36);
  EXPECT_EQ(be32(b, 0), 0x07000008u);
  EXPECT_EQ(b.substr(4, 4), peer_ssrc);
  EXPECT_EQ(be16(b, 16), 99u);
  for (int32_t i : {20, 21, 22}) EXPECT_EQ(b.at(i), 127) << i;
  EXPECT_EQ(b.at(23), 16);
  EXPECT_EQ(b.at(26), 42);
  EXPECT_EQ(b.at(27), mos_conversational(codec_id_pcmu, 20, 99, 0, 50, 0));
  for (int32_t i = 28; i < 36; i++) EXPECT_EQ(b.at(i), 0) << i;
  rtcp_xr short_ssrc;
  short_ssrc.compute_voip_metrics(str("\x01", 1), codec_id_pcmu, 20);
  EXPECT_EQ(be32(short_ssrc.voip_metrics_block, 4), 0u);
}

TEST(rtcp_xr_blocks, RunLengthChunks) {
  const struct {
    const char* name;
    std::vector<uint32_t> seqs;
    uint32_t begin, end;
    std::vector<uint32_t> chunks;
  } cases[] = {
      {"100 to 199", range(100, 200), 100, 200, {0x4064, 0x0000}},
      {"101 102 104", {101, 102, 104}, 100, 105, {0xB400, 0x0000}},
      {"21, one lost, one", range(100, 123, 121), 100, 123, {0x4015, 0xA000}},
      {"long run of losses", {100 + 16386}, 100, 100 + 16387, {0x3FFF, 0x8800}},
      {"15 bits then more", {100, 102, 104, 106, 108, 110, 112, 114, 115, 116, 117},
       100, 118, {0xD555, 0x4003}},
  };
  for (const auto& c : cases) {
    rtcp_xr xr = fed({});
    for (uint32_t s : c.seqs) xr.add_packet(s, 0, 0);
    xr.last_seq = 99;
    xr.last_seq_set = true;
    const str b = xr.loss_rle_block(peer_ssrc);
    ASSERT_EQ(b.length(), 12 + 2 * static_cast<int32_t>(c.chunks.size())) << c.name;
    EXPECT_EQ(b.at(0), 1) << c.name;
    EXPECT_EQ(b.at(1), 0) << c.name;
    EXPECT_EQ(be16(b, 2), static_cast<uint32_t>(b.length() / 4 - 1)) << c.name;
    EXPECT_EQ(be16(b, 8), c.begin) << c.name;
    EXPECT_EQ(be16(b, 10), c.end & 0xFFFF) << c.name;
    for (size_t i = 0; i < c.chunks.size(); i++) EXPECT_EQ(be16(b, 12 + 2 * i), c.chunks[i]) << c.name << " " << i;
  }
}

TEST(rtcp_xr_blocks, DuplicatesAndThinning) {
  rtcp_xr xr = fed({});
  for (uint32_t s = 100; s < 105; s++) xr.add_packet(s, 0, 0);
  xr.add_packet(102, 0, 0);
  xr.last_seq = 98;  // 99 missing: bit 0 like a packet received once
  xr.last_seq_set = true;
  const str dup = xr.dup_rle_block(peer_ssrc);
  EXPECT_EQ(dup.at(0), 2);
  EXPECT_EQ(be16(dup, 8), 99u);
  EXPECT_EQ(be16(dup, 12), 0x8000u | (0b000100u << 9));

  // Alternating losses make vectors; a small maximum forces thinning.
  rtcp_xr thin = fed({}, "pkt-loss-rle=40");
  for (uint32_t s = 0; s < 400; s += 2) thin.add_packet(s + (s % 8 == 0 ? 0 : 1), 0, 0);
  thin.last_seq = 0xFFFFFFFF;
  thin.last_seq_set = true;
  const str b = thin.loss_rle_block(peer_ssrc);
  ASSERT_FALSE(b.empty());
  EXPECT_LT(b.length(), 40);
  EXPECT_GT(b.at(1), 0);
  rtcp_xr tiny = fed(range(0, 300), "pkt-loss-rle=12");  // no block fits in 12 bytes
  EXPECT_TRUE(tiny.loss_rle_block(peer_ssrc).empty());
}

TEST(rtcp_xr_blocks, ReceiptTimesSegments) {
  rtcp_xr xr = fed(range(10, 20, 15));
  xr.last_seq = 9;
  const str b = xr.receipt_times_block(peer_ssrc);
  // Two segments: 10-14 (5 times) and 16-19 (4 times).
  ASSERT_EQ(b.length(), 8 + 4 + 20 + 4 + 16);
  EXPECT_EQ(b.at(0), 3);
  EXPECT_EQ(b.at(1), 0);
  EXPECT_EQ(be16(b, 2), static_cast<uint32_t>((b.length() - 8) / 4 + 1));
  EXPECT_EQ(be16(b, 8), 10u);
  EXPECT_EQ(be16(b, 10), 15u);
  EXPECT_EQ(be32(b, 12), 10u * 160);
  EXPECT_EQ(be16(b, 32), 16u);
  EXPECT_EQ(be16(b, 34), 20u);
  EXPECT_EQ(be32(b, 48), 19u * 160);
  rtcp_xr thin = fed(range(0, 100), "pkt-rcpt-times=100");
  const str t = thin.receipt_times_block(peer_ssrc);
  ASSERT_FALSE(t.empty());
  EXPECT_LT(t.length(), 100);
  EXPECT_GE(t.at(1), 2);
}

TEST(rtcp_xr_packet, BlocksInOrderAndStateAfterwards) {
  rtcp_xr xr = fed({});
  xr.parse_sdp(str("pkt-loss-rle pkt-dup-rle pkt-rcpt-times stat-summary voip-metrics"));
  EXPECT_TRUE(xr.build_packet(peer_ssrc, own_ssrc, 0).empty());
  str rrtr("\x04\x00\x00\x02\x11\x22\x33\x44\x55\x66\x77\x88", 12);
  xr.on_rrtr(rrtr, 1000000000);
  EXPECT_TRUE(xr.build_packet(peer_ssrc, own_ssrc, 1000000000).empty());  // nothing received: it waits
  EXPECT_EQ(xr.lrr, str("\x33\x44\x55\x66", 4));
  for (uint32_t s = 500; s < 510; s++) xr.add_packet(s, s, s);
  xr.compute_voip_metrics(peer_ssrc, codec_id_pcmu, 20);
  xr.compute_stat_summary(peer_ssrc);
  const str p = xr.build_packet(peer_ssrc, own_ssrc, 1000000000 + 250400000);  // 250.4 ms later
  ASSERT_GE(p.length(), 8);
  EXPECT_EQ(p.at(0), 0x80);
  EXPECT_EQ(p.at(1), 207);
  EXPECT_EQ(be16(p, 2), static_cast<uint32_t>(p.length() / 4 - 1));
  EXPECT_EQ(p.substr(4, 4), own_ssrc);
  std::vector<int> types;
  int32_t dlrr_at = -1;
  for (int32_t i = 8; i + 4 <= p.length(); i += 4 + 4 * static_cast<int32_t>(be16(p, i + 2))) {
    types.push_back(p.at(i));
    if (p.at(i) == 5) dlrr_at = i;
  }
  EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 5, 6, 7}));
  ASSERT_GE(dlrr_at, 0);
  EXPECT_EQ(be16(p, dlrr_at + 2), 3u);
  EXPECT_EQ(p.substr(dlrr_at + 8, 4), str("\x33\x44\x55\x66", 4));
  EXPECT_EQ(be32(p, dlrr_at + 12), 250u * 65536 / 1000);
  EXPECT_EQ(p.right(36), xr.voip_metrics_block);
  EXPECT_TRUE(xr.received.empty());
  EXPECT_TRUE(xr.lrr.empty());
  EXPECT_EQ(xr.last_seq, 509u);
  EXPECT_TRUE(xr.last_seq_set);
  EXPECT_EQ(xr.dlrr_block(peer_ssrc, 0), str());
}

TEST(rtcp_xr_packet, ResetForANewCall) {
  rtcp_xr xr = fed(range(0, 30));
  xr.add_rtt(100);
  xr.add_jitter_sample(1, 2);
  xr.compute_voip_metrics(peer_ssrc, codec_id_pcmu, 20);
  xr.reset();
  EXPECT_FALSE(xr.enabled);
  EXPECT_TRUE(xr.received.empty());
  EXPECT_EQ(xr.rtt_samples, 0);
  EXPECT_EQ(xr.packets, 0);
  EXPECT_EQ(xr.history, 0xFFFFFFFFu);
  EXPECT_FALSE(xr.jitter_started);
  EXPECT_TRUE(xr.voip_metrics_block.empty());
}
