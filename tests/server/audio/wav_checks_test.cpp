// Checks and conversions of uploaded WAV files: the format tests, the length,
// u-law compression and bringing PCM down to 8000 Hz, on built images and
// on files sox makes.
#include "server/audio/wav_checks.h"

#include <gtest/gtest.h>

#include "foundation/file_util.h"
#include "server/codecs/g711.h"
#include "tests/server/audio/wav_files.h"

using namespace wav_files;

TEST(wav_checks, FormatTests) {
  struct row {
    const char* name;
    std::string image;
    bool supported, pcm_mono, ulaw, pcm_stereo;
    int32_t duration;
  } rows[] = {
      {"pcm mono", wav(1, 1, 8000, std::string(32000, 'x')), true, true, false, false, 2},
      {"pcm mono short", wav(1, 1, 8000, std::string(15999, 'x')), true, true, false, false, 0},
      {"pcm stereo", wav(1, 2, 8000, std::string(64000, 'x')), false, false, false, true, 0},
      {"ulaw", wav(7, 1, 8000, std::string(79999, 'x')), true, false, true, false, 9},
      {"gsm", wav(49, 1, 8000, std::string(16250, 'x')), true, false, false, false, 10},
      {"alaw", wav(6, 1, 8000, std::string(8000, 'x')), false, false, false, false, 0},
      {"16 kHz", wav(1, 1, 16000, std::string(32000, 'x')), false, false, false, false, 0},
      // Whole fields count: tag 0x0101 is no PCM, 8000 + 65536 Hz no 8000 Hz.
      {"tag 0x0101", wav(0x0101, 1, 8000, "xx"), false, false, false, false, 0},
      {"rate 73536", wav(1, 1, 8000 + 65536, "xx"), false, false, false, false, 0},
      // A file that says nothing of its format is no file the system plays.
      {"no fmt", riff(chunk("data", std::string(16000, 'x'))), false, false, false, false, 0},
      {"no wav", "RIFF" + le32(100) + "AVI " + chunk("fmt ", fmt_body(1, 1, 8000)), false, false, false, false, 0},
      {"empty", "", false, false, false, false, 0},
      // The walk ends at the RIFF size: a chunk beyond it is not seen.
      {"fmt beyond the RIFF size", "RIFF" + le32(4) + "WAVE" + chunk("fmt ", fmt_body(1, 1, 8000)), false, false,
       false, false, 0},
      // A negative size ends the walk before the "fmt " chunk behind it.
      {"negative size", riff("LIST" + le32(0x80000000u) + chunk("fmt ", fmt_body(1, 1, 8000))), false, false,
       false, false, 0},
      {"fact first", riff(chunk("fact", "abcd") + chunk("fmt ", fmt_body(7, 1, 8000)) + chunk("data", "ab")), true,
       false, true, false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const str image = to_str(r.image);
    EXPECT_EQ(wav_is_supported(image), r.supported);
    EXPECT_EQ(wav_is_pcm_mono_8k(image), r.pcm_mono);
    EXPECT_EQ(wav_is_ulaw_mono_8k(image), r.ulaw);
    EXPECT_EQ(wav_is_pcm_stereo_8k(image), r.pcm_stereo);
    EXPECT_EQ(wav_duration(image), r.duration);
  }
}

TEST(wav_checks, ToUlaw) {
  // 501 samples: 501 u-law bytes and a zero byte, counted in both sizes.
  std::string samples;
  for (int i = 0; i < 501; ++i) samples += le16(static_cast<uint16_t>(i * 60 - 15000));
  samples += "z";  // an odd last byte is ignored
  const std::string out = text(wav_to_ulaw(to_str(wav(1, 1, 8000, samples))));
  ASSERT_EQ(out.size(), 44u + 502u);
  EXPECT_EQ(out.substr(0, 44), text(wav_header_sized(audio_format_ulaw, 502)));
  EXPECT_EQ(out.substr(4, 4), le32(538));
  EXPECT_EQ(out.substr(40, 4), le32(502));
  for (int i = 0; i < 501; ++i)
    ASSERT_EQ(static_cast<uint8_t>(out[44 + i]), ulaw_of_sample(static_cast<int16_t>(i * 60 - 15000))) << i;
  EXPECT_EQ(out[44 + 501], '\0');
  // Anything but PCM mono 8000 Hz comes back unchanged.
  for (const std::string& image : {wav(7, 1, 8000, "abc"), wav(1, 2, 8000, "abcd"), wav(1, 1, 16000, "ab"),
                                   riff(chunk("data", "abcd")), std::string("junk")})
    EXPECT_EQ(text(wav_to_ulaw(to_str(image))), image);
}

TEST(wav_checks, ResampleTo8k) {
  std::string s16k;
  for (int v : {100, 300, -5, -6, 7}) s16k += le16(static_cast<uint16_t>(v));
  struct row {
    const char* name;
    std::string image;
    std::string samples;  // expected data; "-" for the empty result
  } rows[] = {
      {"16 kHz", wav(1, 1, 16000, s16k), le16(200) + le16(static_cast<uint16_t>(-5))},
      {"8 kHz", wav(1, 1, 8000, s16k), s16k},
      {"48 kHz clamped", wav(1, 1, 48000, std::string(6, '\0') + le16(0x8000) + le16(0x8000) + le16(0x8000) + std::string(12, '\0').replace(1, 1, "\x80").replace(3, 1, "\x80").replace(5, 1, "\x80").replace(7, 1, "\x80").replace(9, 1, "\x80").replace(11, 1, "\x80")),
       le16(static_cast<uint16_t>(-16384)) + le16(static_cast<uint16_t>(-32767))},
      // Rates that are no multiple of 8000 would play at the wrong speed.
      {"44.1 kHz", wav(1, 1, 44100, s16k), "-"},
      {"11025 Hz", wav(1, 1, 11025, s16k), "-"},
      {"below 8000", wav(1, 1, 4000, s16k), "-"},
      {"stereo", wav(1, 2, 16000, s16k), "-"},
      {"ulaw", wav(7, 1, 8000, "ab"), "-"},
      {"no fmt", riff(chunk("data", s16k)), "-"},
      {"no wav", "junk", "-"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string out = text(wav_resample_to_8k(to_str(r.image)));
    if (r.samples == "-") {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 44 + r.samples.size());
    EXPECT_EQ(out.substr(0, 44), text(wav_header_sized(audio_format_pcm, r.samples.size())));
    EXPECT_EQ(out.substr(44), r.samples);
  }
}

// sox's files of each kind pass the tests they should; a 16 kHz file from
// sox comes down to pairs of its own samples averaged, and is then a file
// the tests pass.
TEST(wav_checks, FilesMadeBySox) {
  if (!python_peer::on_path("sox")) GTEST_SKIP() << "sox is not installed";
  temp_dir dir("wav_checks_sox");
  const std::string path = dir.path() + "/in.wav";
  struct row {
    const char* name;
    const char* options;
    int rate, channels;
    bool supported, stereo;
    int32_t duration;
  } rows[] = {
      {"gsm", "-e gsm-full-rate", 8000, 1, true, false, 2},   {"ulaw", "-e u-law", 8000, 1, true, false, 2},
      {"alaw", "-e a-law", 8000, 1, false, false, 0},           {"pcm", "-b 16 -e signed", 8000, 1, true, false, 2},
      {"stereo", "-b 16 -e signed", 8000, 2, false, true, 0},   {"16 kHz", "-b 16 -e signed", 16000, 1, false, false, 0},
      {"44.1 kHz", "-b 16 -e signed", 44100, 1, false, false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(sox_make(path, r.options, r.rate, r.channels, 2.0));
    const str image = read_file(to_str(path));
    EXPECT_EQ(wav_is_supported(image), r.supported);
    EXPECT_EQ(wav_is_pcm_stereo_8k(image), r.stereo);
    EXPECT_EQ(wav_duration(image), r.duration);
  }
  ASSERT_TRUE(sox_make(path, "-b 16 -e signed", 16000, 1, 1.0));
  const std::string raw = sox_decode(dir.path(), path);
  std::string expected;
  for (size_t i = 0; i + 3 < raw.size(); i += 4) {
    const int a = static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8));
    const int b = static_cast<int16_t>(static_cast<uint8_t>(raw[i + 2]) | (static_cast<uint8_t>(raw[i + 3]) << 8));
    expected += le16(static_cast<uint16_t>((a + b) / 2));
  }
  const str out = wav_resample_to_8k(read_file(to_str(path)));
  EXPECT_TRUE(wav_is_pcm_mono_8k(out));
  EXPECT_EQ(wav_duration(out), 1);
  EXPECT_TRUE(text(out).substr(44) == expected);
  EXPECT_FALSE(wav_resample_to_8k(read_file(to_str(path))).empty());
  ASSERT_TRUE(sox_make(path, "-b 16 -e signed", 44100, 1, 1.0));
  EXPECT_TRUE(wav_resample_to_8k(read_file(to_str(path))).empty());
}
