#include "server/media/music_source.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "server/access_list.h"
#include "server/codecs/codec_registry.h"
#include "server/media/rtp_stream.h"
#include "tests/support/test_util.h"

namespace {

// Test files: every 10 ms frame holds its own frame number in all 80 samples.
std::map<std::string, int>& files() {
  static std::map<std::string, int> frames_by_name;
  return frames_by_name;
}

bool load(const str& name, str& samples) {
  const auto it = files().find(std::string(name.data(), static_cast<size_t>(name.length())));
  if (it == files().end()) return false;
  std::vector<int16_t> v(static_cast<size_t>(it->second) * 80);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(i / 80);
  samples = str(v.data(), static_cast<int32_t>(v.size() * 2));
  return true;
}

// The frame number of a fetched frame; -1 when it is not 160 bytes of one
// repeated value.
int frame_of(const str& bytes) {
  if (bytes.length() != 160) return -1;
  int16_t first;
  __builtin_memcpy(&first, bytes.data(), 2);
  for (int i = 1; i < 80; ++i) {
    int16_t v;
    __builtin_memcpy(&v, bytes.data() + 2 * i, 2);
    if (v != first) return -1;
  }
  return first;
}

bool is_silence(const str& bytes) { return bytes.length() == 160 && bytes == str::str_repeat('\0', 160); }

class music : public ::testing::Test {
 protected:
  void SetUp() override {
    init_codecs();
    files() = {{"long.wav", 2000}, {"short.wav", 50}, {"tiny.wav", 0}, {"big.wav", 6000}};
    audio_reader_load_hook = load;
    moh_last_position.clear();
  }
  void TearDown() override {
    audio_reader_load_hook = nullptr;
    moh_last_position.clear();
    rtp_streams.clear();
    access_lists_clear();
  }
  // A UDP port that was free a moment ago.
  static int32_t free_port() {
    udp_socket probe;
    EXPECT_TRUE(probe.open(0, address_of("127.0.0.1"), true));
    return probe.local_port();
  }
};

TEST_F(music, FileStartModes) {
  struct mode_case {
    const char* name;
    const char* file;
    const char* mode;
    int64_t remembered;  // -1: no entry for the leg
    int expected_frame;
    const char* mode_after;
  };
  const mode_case cases[] = {
      {"begin", "long.wav", "begin", 700, 0, "false"},
      {"last without a remembered position", "long.wav", "last", -1, 0, "false"},
      {"last at 12.34 s", "long.wav", "last", 12340, 1234, "false"},
      // The position belongs to the leg: another file starts there, cut to
      // its length, and so loops to its beginning.
      {"last beyond the file's end", "short.wav", "last", 12340, 0, "false"},
      {"another mode word: no start step", "long.wav", "10", 12340, 0, "10"},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.name);
    moh_last_position.clear();
    if (c.remembered >= 0) moh_last_position[7] = c.remembered;
    media_source source;
    source.set(7, str(c.file), str(c.mode));
    EXPECT_TRUE(source.is_active());
    EXPECT_EQ(source.kind, 0);
    EXPECT_EQ(frame_of(source.fetch(160)), c.expected_frame);
    EXPECT_EQ(source.mode, str(c.mode_after));
    EXPECT_EQ(frame_of(source.fetch(160)), c.expected_frame + 1);
    EXPECT_EQ(moh_last_position[7], (c.expected_frame + 2) * 10);
  }
}

TEST_F(music, PlayedPositionIsRememberedPerLeg) {
  media_source a;
  a.set(3, str("long.wav"), str("begin"));
  for (int i = 0; i < 1234; ++i) a.fetch(160);
  EXPECT_EQ(moh_last_position[3], 12340);
  a.clear();
  EXPECT_FALSE(a.is_active());
  a.set(3, str("long.wav"), str("last"));
  EXPECT_EQ(frame_of(a.fetch(160)), 1234);
  // Another leg has its own entry.
  media_source b;
  b.set(4, str("long.wav"), str("last"));
  EXPECT_EQ(frame_of(b.fetch(160)), 0);
}

TEST_F(music, EndOfFileAndFilesThatYieldSilence) {
  // Less than 160 bytes left: the tail is dropped, the file starts again and
  // position 0 is stored.
  files()["odd.wav"] = 3;
  media_source loop;
  loop.set(1, str("short.wav"), str("begin"));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(frame_of(loop.fetch(160)), i);
  EXPECT_EQ(frame_of(loop.fetch(160)), 0);
  EXPECT_EQ(moh_last_position[1], 0);
  EXPECT_EQ(frame_of(loop.fetch(160)), 1);

  struct silent_case {
    const char* name;
    const char* file;
    const char* mode;
    bool silence;           // 160 zero bytes (else what the unloaded reader gives: nothing)
    const char* mode_after;
  };
  const silent_case cases[] = {
      {"not loaded (yet)", "missing.wav", "", false, ""},
      {"not loaded, begin", "missing.wav", "begin", false, "begin"},
      {"empty file, synchronised", "tiny.wav", "", true, ""},
      {"empty file, begin", "tiny.wav", "begin", true, "false"},
  };
  for (const silent_case& c : cases) {
    SCOPED_TRACE(c.name);
    media_source source;
    source.set(2, str(c.file), str(c.mode));
    const str got = source.fetch(160);
    if (c.silence)
      EXPECT_TRUE(is_silence(got));
    else
      EXPECT_TRUE(got.empty());
    EXPECT_EQ(source.mode, str(c.mode_after));
  }
}

TEST_F(music, SynchronisedStartPutsLegsInStep) {
  media_source a, b;
  a.set(1, str("big.wav"), str(""));
  b.set(2, str("big.wav"), str(""));
  const int fa = frame_of(a.fetch(160));
  const int fb = frame_of(b.fetch(160));
  ASSERT_GE(fa, 0);
  // Both legs started in the same 10 ms or one step apart.
  EXPECT_LE(fb - fa, 1);
  EXPECT_GE(fb - fa, 0);
  EXPECT_EQ(a.mode, str("false"));
  EXPECT_EQ(frame_of(a.fetch(160)), (fa + 1) % 6000);
}

TEST_F(music, RtpSources) {
  const int32_t port = free_port();
  const std::string p = std::to_string(port);
  struct rtp_case {
    const char* name;
    std::string text;
    int32_t port;
    bool stream;
  };
  const rtp_case cases[] = {
      {"port 0", "rtp:0:pcmu", 0, false},
      {"port not a number", "rtp:x5:pcmu", 0, false},
      {"no codec word", "rtp:" + p, port, true},
  };
  for (const rtp_case& c : cases) {
    SCOPED_TRACE(c.name);
    media_source source;
    source.set(5, str(c.text.c_str()), str(""));
    EXPECT_EQ(source.kind, 2);
    EXPECT_EQ(source.port, c.port);
    EXPECT_EQ(rtp_streams.count(c.port) == 1, c.stream);
    if (!c.stream) EXPECT_TRUE(is_silence(source.fetch(160)));
  }
  rtp_stream& stream = rtp_streams[port];
  EXPECT_TRUE(stream.is_open());
  EXPECT_EQ(stream.codec, codec_id_l16b);
  // A second leg on the same port switches the decoding for every leg.
  media_source second;
  second.set(6, str(("rtp:" + p + ":pcma").c_str()), str("begin"));
  EXPECT_EQ(rtp_streams.size(), 1u);
  EXPECT_EQ(stream.codec, codec_id_pcma);

  // Samples: the resynchronised reader starts in the middle of the ring,
  // one set with "begin" continues from its stored position.
  const ip_endpoint sender(address_of("127.0.0.1"), 4000);
  access_manual_add(sender, 32, true, 1);
  stream.set_codec(str("l16l"));
  for (int k = 0; k < 25; ++k) {
    std::string pkt("\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01", 12);
    for (int i = 0; i < 80; ++i) {
      const uint16_t v = static_cast<uint16_t>(stream.write_position() + i);
      pkt += static_cast<char>(v & 0xff);
      pkt += static_cast<char>(v >> 8);
    }
    stream.on_rtp(str(pkt.data(), static_cast<int32_t>(pkt.size())), sender);
  }
  ASSERT_EQ(stream.write_position(), 2000);
  media_source fresh;
  fresh.set(7, str(("rtp:" + p + ":l16l").c_str()), str(""));
  const str got = fresh.fetch(160);
  int16_t first;
  __builtin_memcpy(&first, got.data(), 2);
  EXPECT_EQ(first, 1448);
  EXPECT_EQ(fresh.mode, str("false"));
  // Set with "begin" on a stream already open: no resync; its position 0
  // gives the old slot 0 (sample 1024) once, then the ring rule brings it to
  // the oldest sample still there.
  const str continued = second.fetch(160);
  __builtin_memcpy(&first, continued.data(), 2);
  EXPECT_EQ(first, 1024);
  __builtin_memcpy(&first, continued.data() + 2, 2);
  EXPECT_EQ(first, 2000 - 1024);
}

TEST_F(music, RtpSourceKeepsAFileReaderOpenUntilCleared) {
  media_source source;
  source.set(1, str("long.wav"), str("begin"));
  source.set(1, str("rtp:0"), str(""));
  EXPECT_TRUE(source.reader.is_open());
  source.clear();
  EXPECT_FALSE(source.reader.is_open());
  EXPECT_FALSE(source.is_active());
}

}  // namespace
