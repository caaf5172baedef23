#include "server/media/rtp_packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint64_t ms = 1000000;

std::vector<unsigned char> bytes_of(std::initializer_list<int> head, int total) {
  std::vector<unsigned char> v(static_cast<size_t>(total), 0);
  int i = 0;
  for (int b : head) v[static_cast<size_t>(i++)] = static_cast<unsigned char>(b);
  return v;
}

struct kind_case {
  const char* name;
  std::initializer_list<int> head;
  int length;
  bool zrtp_relay;
  datagram_kind kind;
};

TEST(rtp_packet, ClassifiesByLengthAndFirstTwoBytes) {
  const kind_case cases[] = {
      {"empty", {}, 0, false, datagram_kind::empty},
      {"one byte", {0x80}, 1, false, datagram_kind::too_short},
      {"eleven bytes of RTP", {0x80, 0}, 11, false, datagram_kind::too_short},
      {"STUN 0", {0x00, 0x01}, 20, false, datagram_kind::stun},
      {"STUN 1 even if RTP-sized", {0x01, 0x01}, 172, false, datagram_kind::stun},
      {"DTLS 20", {20, 0xFE}, 30, false, datagram_kind::dtls},
      {"DTLS 22", {22, 0xFE}, 30, false, datagram_kind::dtls},
      {"DTLS 23", {23, 0xFE}, 30, false, datagram_kind::dtls},
      {"24 is not DTLS", {24, 0}, 30, false, datagram_kind::other_version},
      {"RTCP SR", {0x80, 200}, 28, false, datagram_kind::rtcp},
      {"RTCP RR with count", {0x81, 201}, 32, false, datagram_kind::rtcp},
      {"RTCP SDES", {0x81, 202}, 32, false, datagram_kind::rtcp},
      {"RTCP 203 goes on as RTP", {0x80, 203}, 32, false, datagram_kind::rtp},
      {"ZRTP", {16, 0}, 60, false, datagram_kind::zrtp},
      {"ZRTP relay takes RTP", {0x80, 0}, 172, true, datagram_kind::zrtp},
      {"ZRTP relay leaves RTCP", {0x80, 200}, 28, true, datagram_kind::rtcp},
      {"ZRTP relay leaves DTLS", {22, 0}, 28, true, datagram_kind::dtls},
      {"version 1", {0x40, 0}, 12, false, datagram_kind::other_version},
      {"version 3", {0xC0, 0}, 12, false, datagram_kind::other_version},
      {"PCMU", {0x80, 0}, 172, false, datagram_kind::rtp},
      {"marker PCMA", {0x80, 0x88}, 172, false, datagram_kind::rtp},
  };
  for (const kind_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = bytes_of(c.head, c.length);
    EXPECT_EQ(classify_datagram(v.data(), c.length, c.zrtp_relay), c.kind)
        << datagram_kind_name(classify_datagram(v.data(), c.length, c.zrtp_relay));
  }
}

struct header_case {
  const char* name;
  std::initializer_list<int> head;
  int length;
  bool valid;
  int header_length;
};

TEST(rtp_packet, HeaderLengthStaysInsideTheDatagram) {
  const header_case cases[] = {
      {"plain", {0x80, 0}, 12, true, 12},
      {"plain with payload", {0x80, 0}, 172, true, 12},
      {"two CSRC", {0x82, 0}, 20, true, 20},
      {"two CSRC past the end", {0x82, 0}, 19, false, 0},
      {"fifteen CSRC past the end", {0x8F, 0}, 60, false, 0},
      {"extension of one word",
       {0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xBE, 0xDE, 0, 1}, 24, true, 20},
      {"extension head cut off", {0x90, 0}, 14, false, 0},
      {"extension length past the end",
       {0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xBE, 0xDE, 0xFF, 0xFF}, 200, false, 0},
      {"CSRC and extension",
       {0x91, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0xBE, 0xDE, 0, 2}, 28, true, 28},
      {"too short for any header", {0x80, 0}, 11, false, 0},
  };
  for (const header_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = bytes_of(c.head, c.length);
    const rtp_header_fields h = read_rtp_header(v.data(), c.length);
    EXPECT_EQ(h.valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(h.header_length, c.header_length);
    }
  }
}

TEST(rtp_packet, HeaderWrittenReadsBack) {
  const unsigned char ssrc[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  unsigned char out[rtp_header_size];
  write_rtp_header(out, 0x80, 8, 0x12345, 0xA1B2C3D4, ssrc);
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(out[1], 0x88);
  const rtp_header_fields h = read_rtp_header(out, rtp_header_size);
  ASSERT_TRUE(h.valid);
  EXPECT_TRUE(h.marker);
  EXPECT_EQ(h.payload_type, 8);
  EXPECT_EQ(h.sequence, 0x2345);  // only the low 16 bits go on the wire
  EXPECT_EQ(h.timestamp, 0xA1B2C3D4u);
  EXPECT_EQ(h.ssrc, 0xDEADBEEFu);
  write_rtp_header(out, 0, 13, 1, 2, ssrc);
  EXPECT_EQ(out[1], 13);
}

TEST(rtp_packet, ExtendedSequenceCountsWraps) {
  struct step {
    int32_t before;
    uint16_t seq;
    int32_t after;
  };
  const step steps[] = {
      {32768, 32769, 32769},
      {32768, 32768, 32768},           // a repeat keeps the value
      {32768, 100, 100},               // 32668 behind: the same cycle
      {65535, 0, 65536},               // wrap forward
      {65535, 1, 65537},
      {65536 + 5, 65534, 65534},       // late packet from before the wrap
      {0x30000 + 65000, 10, 0x40000 + 10},
      {0x30000 + 10, 65000, 0x20000 + 65000},  // late, from before the wrap
      {10, 65000, 65000},                      // no cycle before the first
      {65536 + 65000, 10, 2 * 65536 + 10},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.before);
    EXPECT_EQ(extend_sequence(s.before, s.seq), s.after);
  }
}

TEST(rtp_packet, ForeignSsrcIgnoredForHundredMilliseconds) {
  ssrc_tracker t;
  const uint64_t t0 = 1000 * ms;
  EXPECT_EQ(apply_ssrc_rule(t, 0x1111, false, false, 0, t0), ssrc_verdict::first);
  EXPECT_EQ(apply_ssrc_rule(t, 0x1111, false, false, t0, t0 + 20 * ms), ssrc_verdict::same);
  // Another stream from elsewhere while media flows: dropped, 100 silently,
  // the 101st logs and restarts the count.
  for (int i = 1; i <= 100; ++i) {
    ASSERT_EQ(apply_ssrc_rule(t, 0x2222, false, false, t0 + 20 * ms, t0 + 40 * ms),
              ssrc_verdict::ignored);
    ASSERT_EQ(t.ignore_count, i);
  }
  EXPECT_EQ(apply_ssrc_rule(t, 0x2222, false, false, t0 + 20 * ms, t0 + 40 * ms),
            ssrc_verdict::ignored_log);
  EXPECT_EQ(t.ignore_count, 0);
  EXPECT_EQ(t.ssrc, 0x1111u);
  // 99.4 ms rounds to 99: still dropped; 99.5 ms rounds to 100: taken.
  EXPECT_EQ(apply_ssrc_rule(t, 0x2222, false, false, t0, t0 + 99 * ms + 400000),
            ssrc_verdict::ignored);
  EXPECT_EQ(apply_ssrc_rule(t, 0x2222, false, false, t0, t0 + 99 * ms + 500000),
            ssrc_verdict::tuned_quiet);
  EXPECT_EQ(t.ssrc, 0x2222u);
  EXPECT_EQ(t.ignore_count, 0);
}

TEST(rtp_packet, SsrcRuleTable) {
  const uint64_t t0 = 5000 * ms;
  struct row {
    const char* name;
    bool video, from_source;
    uint64_t last_media, now;
    ssrc_verdict verdict;
    uint32_t kept;
  };
  const row rows[] = {
      {"learned source switches at once", false, true, t0, t0 + ms, ssrc_verdict::tuned_source, 0x2},
      {"no media yet accepts without switching", false, false, 0, t0, ssrc_verdict::unswitched, 0x1},
      {"video never switches", true, false, t0, t0 + ms, ssrc_verdict::same, 0x1},
      {"video from source never switches", true, true, t0, t0 + ms, ssrc_verdict::same, 0x1},
      {"elsewhere within 100 ms", false, false, t0, t0 + 50 * ms, ssrc_verdict::ignored, 0x1},
      {"elsewhere after 150 ms", false, false, t0, t0 + 150 * ms, ssrc_verdict::tuned_quiet, 0x2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ssrc_tracker t;
    apply_ssrc_rule(t, 0x1, false, false, 0, 0);
    const ssrc_verdict v = apply_ssrc_rule(t, 0x2, r.video, r.from_source, r.last_media, r.now);
    EXPECT_EQ(v, r.verdict);
    EXPECT_EQ(t.ssrc, r.kept);
    EXPECT_EQ(ssrc_switched(v), r.kept == 0x2);
  }
}

}  // namespace
