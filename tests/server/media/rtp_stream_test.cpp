#include "server/media/rtp_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "server/access_list.h"
#include "server/codecs/codec_registry.h"
#include "tests/support/test_util.h"

namespace {

// An RTP packet with the given first byte, SSRC and L16B samples 'value',
// value + 1, ... (count of them), after extra header bytes.
str packet(unsigned char first, uint32_t ssrc, int16_t value, int count, const std::string& extra = "") {
  std::string p(12, '\0');
  p[0] = static_cast<char>(first);
  for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<char>(ssrc >> (24 - 8 * i));
  p += extra;
  for (int i = 0; i < count; ++i) {
    const uint16_t v = static_cast<uint16_t>(value + i);
    p += static_cast<char>(v >> 8);
    p += static_cast<char>(v & 0xff);
  }
  return str(p.data(), static_cast<int32_t>(p.size()));
}

std::vector<int16_t> samples_of(const str& bytes) {
  std::vector<int16_t> out(static_cast<size_t>(bytes.length() / 2));
  if (!out.empty()) __builtin_memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

class stream_rx : public ::testing::Test {
 protected:
  void SetUp() override {
    init_codecs();
    access_lists_clear();
    access_manual_add(admitted, 32, true, 1);
    stream.set_codec(str("l16b"));
  }
  void TearDown() override { access_lists_clear(); }
  // Feeds n samples numbered from the current write position.
  void feed(int n, uint32_t ssrc = 1) {
    while (n > 0) {
      const int k = n < 160 ? n : 160;
      stream.on_rtp(packet(0x80, ssrc, static_cast<int16_t>(stream.write_position()), k), admitted);
      n -= k;
    }
  }
  ip_endpoint admitted{address_of("127.0.0.1"), 4000};
  rtp_stream stream;
};

TEST_F(stream_rx, DatagramChecks) {
  struct rx_case {
    const char* name;
    str data;
    int32_t stored;  // samples stored
  };
  const rx_case cases[] = {
      {"11 bytes", str(std::string(11, '\x80').data(), 11), 0},
      {"first byte 0x00", packet(0x00, 1, 5, 4), 0},
      {"first byte 0x01", packet(0x01, 1, 5, 4), 0},
      {"version 1 (0x40)", packet(0x40, 1, 5, 4), 0},
      {"plain header", packet(0x80, 1, 5, 4), 4},
      // Two CSRCs, extension of one word: 12 + 8 + 8 = 28 header bytes.
      {"CSRCs and extension", packet(0x92, 1, 5, 4, std::string(8, 'c') + std::string("\xbe\xde\x00\x01", 4) + "xxxx"),
       4},
      {"extension running past the end", packet(0x90, 1, 5, 0, std::string("\xbe\xde\xff\xff", 4)), 0},
      {"header only", packet(0x80, 1, 5, 0), 0},
  };
  for (const rx_case& c : cases) {
    SCOPED_TRACE(c.name);
    rtp_stream s;
    s.set_codec(str("l16b"));
    s.on_rtp(c.data, admitted);
    EXPECT_EQ(s.write_position(), c.stored);
    if (c.stored == 0 && c.data.length() >= 1 && (c.data.at(0) & 0xC0) != 0x80) EXPECT_EQ(s.last_packet_time, 0u);
  }
  rtp_stream s;
  s.set_codec(str("l16b"));
  s.on_rtp(packet(0x92, 1, 5, 2, std::string(8, 'c') + std::string("\xbe\xde\x00\x01", 4) + "xxxx"), admitted);
  uint16_t pos = 0;
  EXPECT_EQ(samples_of(get_samples(s, pos, false, 2)), (std::vector<int16_t>{5, 6}));
}

TEST_F(stream_rx, OnlySendersTheManualListAdmits) {
  struct sender_case {
    const char* name;
    const char* address;
    bool heard;
  };
  access_manual_add(ip_endpoint(address_of("127.0.0.9"), 0), 32, false, 2);
  const sender_case cases[] = {
      {"admitted", "127.0.0.1", true},
      {"blocked by an entry", "127.0.0.9", false},
      {"not listed", "127.0.0.5", false},
  };
  for (const sender_case& c : cases) {
    SCOPED_TRACE(c.name);
    rtp_stream s;
    s.set_codec(str("l16b"));
    s.on_rtp(packet(0x80, 1, 5, 4), ip_endpoint(address_of(c.address), 4000));
    EXPECT_EQ(s.write_position(), c.heard ? 4 : 0);
    EXPECT_EQ(s.ssrc.empty(), !c.heard);
  }
}

TEST_F(stream_rx, SecondSenderTakesOverAfterQuiet) {
  stream.on_rtp(packet(0x80, 1, 0, 10), admitted);
  ASSERT_EQ(stream.write_position(), 10);
  // 50 ms after the first sender's last packet: dropped, stream untouched.
  stream.last_packet_time = clock_ns() - 50'000'000;
  const uint64_t before = stream.last_packet_time;
  stream.on_rtp(packet(0x80, 2, 100, 10), admitted);
  EXPECT_EQ(stream.write_position(), 10);
  EXPECT_EQ(stream.last_packet_time, before);
  // 150 ms: taken, and the second sender is the accepted one.
  stream.last_packet_time = clock_ns() - 150'000'000;
  stream.on_rtp(packet(0x80, 2, 100, 10), admitted);
  EXPECT_EQ(stream.write_position(), 20);
  EXPECT_EQ(stream.ssrc, str("\0\0\0\2", 4));
  // The first sender is now the stranger.
  stream.on_rtp(packet(0x80, 1, 0, 10), admitted);
  EXPECT_EQ(stream.write_position(), 20);
}

TEST_F(stream_rx, CodecWords) {
  struct word_case {
    const char* word;
    int32_t* codec;
  };
  const word_case cases[] = {{"l16l", &codec_id_l16l}, {"l16b", &codec_id_l16b}, {"pcmu", &codec_id_pcmu},
                             {"pcma", &codec_id_pcma}, {"PCMU", &codec_id_l16b}, {"", &codec_id_l16b},
                             {"g729", &codec_id_l16b}};
  for (const word_case& c : cases) {
    SCOPED_TRACE(c.word);
    rtp_stream s;
    s.set_codec(str(c.word));
    EXPECT_EQ(s.codec, *c.codec);
  }
  // PCMU: one sample per payload byte.
  rtp_stream s;
  s.set_codec(str("pcmu"));
  s.on_rtp(packet(0x80, 1, 0, 5), admitted);  // 10 payload bytes
  EXPECT_EQ(s.write_position(), 10);
}

// Sample i of the stream holds the value i (mod 65536).
TEST_F(stream_rx, ReadersStayInTheRing) {
  struct read_case {
    const char* name;
    int fed;                // samples fed before the read
    bool resync;
    int32_t start;          // the reader's position before (ignored with resync)
    int count;
    std::vector<int16_t> expected_head;  // first samples returned
    int16_t expected_last;
    int32_t expected_position;
  };
  const read_case cases[] = {
      {"resync after 2000", 2000, true, 0, 80, {1448, 1449}, 1527, 1528},
      {"inside the ring", 2000, false, 1500, 4, {1500, 1501, 1502, 1503}, 1503, 1504},
      {"reaching the write position repeats the newest", 2000, false, 1997, 6, {1997, 1998, 1999, 1999}, 1999,
       1999},
      // Not served for 200 ms: one sample from the old (overwritten) slot,
      // then the oldest sample still in the ring.
      {"stale reader", 3600, false, 2000, 3, {3024, 2576, 2577}, 2577, 2578},
      // Across the wrap of the 16-bit counters: a reader just before the
      // wrap is 10 behind, not pulled to the newest sample.
      {"across the wrap", 65536 + 5, false, 65531, 3, {-5, -4, -3}, -3, 65534},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.name);
    rtp_stream s;
    s.set_codec(str("l16b"));
    for (int n = c.fed; n > 0;) {
      const int k = n < 160 ? n : 160;
      s.on_rtp(packet(0x80, 1, static_cast<int16_t>(s.write_position()), k), admitted);
      n -= k;
    }
    uint16_t pos = static_cast<uint16_t>(c.start);
    const std::vector<int16_t> got = samples_of(get_samples(s, pos, c.resync, c.count));
    ASSERT_EQ(got.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + static_cast<long>(c.expected_head.size())),
              c.expected_head);
    EXPECT_EQ(got.back(), c.expected_last);
    EXPECT_EQ(pos, static_cast<uint16_t>(c.expected_position));
  }
  uint16_t pos = 0;
  EXPECT_TRUE(get_samples(stream, pos, true, 0).empty());
}

}  // namespace
