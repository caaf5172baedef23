// WAV images of the four formats: parsing, conversion to linear samples
// (against sox's and ffmpeg's own decoding of files sox makes), the header
// templates, and joining two files.
#include "server/audio/wav_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/file_util.h"
#include "tests/server/audio/wav_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

using namespace wav_files;

namespace {

int16_t sample_at(const std::string& s, size_t i) {
  return static_cast<int16_t>(static_cast<uint8_t>(s[2 * i]) | (static_cast<uint8_t>(s[2 * i + 1]) << 8));
}

// Host-order samples as little-endian bytes (what sox writes with -L).
std::string as_le(const str& samples) {
  std::string out;
  const auto* s = reinterpret_cast<const int16_t*>(samples.data());
  for (int32_t i = 0; i < samples.length() / 2; ++i) out += le16(static_cast<uint16_t>(s[i]));
  return out;
}

}  // namespace

TEST(wav_image, HeaderTemplatesCarryTheirFormats) {
  struct row {
    const str* header;
    int32_t length;
    uint32_t tag, channels, per_second, align, bits;
  } rows[] = {
      {&wav_header_gsm, 60, 49, 1, 1625, 65, 0},
      {&wav_header_pcm_mono, 44, 1, 1, 16000, 2, 16},
      {&wav_header_pcm_stereo, 44, 1, 2, 32000, 4, 16},
      {&wav_header_ulaw, 44, 7, 1, 8000, 1, 8},
  };
  for (const row& r : rows) {
    const std::string h = text(*r.header);
    ASSERT_EQ(static_cast<int32_t>(h.size()), r.length);
    EXPECT_EQ(h.substr(0, 4), "RIFF");
    EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(h.substr(20, 2), le16(r.tag));
    EXPECT_EQ(h.substr(22, 2), le16(r.channels));
    EXPECT_EQ(h.substr(24, 4), le32(8000));
    EXPECT_EQ(h.substr(28, 4), le32(r.per_second));
    EXPECT_EQ(h.substr(32, 2), le16(r.align));
    EXPECT_EQ(h.substr(34, 2), le16(r.bits));
    EXPECT_EQ(h.substr(r.length - 8, 4), "data");
    EXPECT_EQ(h.substr(4, 4), le32(0));
  }
  EXPECT_EQ(text(wav_header_gsm).substr(36, 12), le16(2) + le16(320) + "fact" + le32(4));
  const std::string sized = text(wav_header_sized(audio_format_gsm, 6500));
  EXPECT_EQ(sized.substr(4, 4), le32(6552));
  EXPECT_EQ(sized.substr(48, 4), le32(32000));
  EXPECT_EQ(sized.substr(56, 4), le32(6500));
}

TEST(wav_image, Le32ReadsLowByteFirstAndPadsWithZero) {
  EXPECT_EQ(wav_le32(to_str(std::string("\x01\x02\x03\x84", 4))), 0x84030201u);
  EXPECT_EQ(wav_le32(to_str(std::string("\xff\x01", 2))), 0x1ffu);
  EXPECT_EQ(wav_le32(str()), 0u);
}

TEST(wav_image, ParseFindsChunksInEitherOrderAndSkipsOthers) {
  const std::string data = "abcdefgh";
  struct row {
    const char* name;
    std::string image;
    int32_t format, channels;
    std::string data;
  } rows[] = {
      {"plain", wav(7, 1, 8000, data), 7, 1, data},
      {"data first", riff(chunk("data", data) + chunk("fmt ", fmt_body(1, 2, 8000))), 1, 2, data},
      {"fact between", riff(chunk("fmt ", fmt_body(49, 1, 8000)) + chunk("fact", "1234") + chunk("data", data)), 49,
       1, data},
      {"data cut at the end", riff(chunk("fmt ", fmt_body(7, 1, 8000))) + "data" + le32(100) + "xyz", 7, 1, "xyz"},
      {"no data chunk", riff(chunk("fmt ", fmt_body(7, 1, 8000))), 7, 1, ""},
      {"no fmt chunk", riff(chunk("data", data)), 0, -1, data},
      {"not RIFF", "RIFX" + le32(4) + "WAVE", 0, -1, ""},
      {"not WAVE", "RIFF" + le32(4) + "AVI ", 0, -1, ""},
      {"short", "RIFF", 0, -1, ""},
      {"huge chunk size", riff(chunk("fmt ", fmt_body(1, 1, 8000))) + "LIST" + le32(0xFFFFFFF0u) + "data", 1, 1, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    str out = to_str("junk");
    int32_t format = -5, channels = -1;
    parse_wav_image(to_str(r.image), out, format, channels);
    EXPECT_EQ(format, r.format);
    EXPECT_EQ(channels, r.channels);
    EXPECT_EQ(text(out), r.data);
  }
}

TEST(wav_image, ConversionOfBuiltImages) {
  // u-law bytes 0x00, 0x7F, 0x80: -32124, 0, 32124.
  bool truncated = true;
  str out = wav_image_to_linear(to_str(wav(7, 1, 8000, std::string("\x00\x7f\x80", 3))), 960000, truncated);
  EXPECT_EQ(as_le(out), std::string("\x84\x82\x00\x00\x7c\x7d", 6));
  EXPECT_FALSE(truncated);
  out = wav_image_to_linear(to_str(wav(7, 1, 8000, std::string(10, '\x80'))), 7, truncated);
  EXPECT_EQ(out.length(), 6);
  EXPECT_TRUE(truncated);

  // GSM: ten blocks and 20 spare bytes.
  const std::string gsm_data(10 * 65 + 20, '\0');
  out = wav_image_to_linear(to_str(wav(49, 1, 8000, gsm_data)), 960000, truncated);
  EXPECT_EQ(out.length(), 6400);
  EXPECT_FALSE(truncated);
  out = wav_image_to_linear(to_str(wav(49, 1, 8000, gsm_data)), 1000, truncated);
  EXPECT_EQ(out.length(), 640);
  EXPECT_TRUE(truncated);

  // PCM is handed back as its data, cut at the limit; stereo is not mixed.
  out = wav_image_to_linear(to_str(wav(1, 1, 8000, "0123456789")), 6, truncated);
  EXPECT_EQ(text(out), "012345");
  EXPECT_TRUE(truncated);
  out = wav_image_to_linear(to_str(wav(1, 2, 8000, "01234567")), 960000, truncated);
  EXPECT_EQ(text(out), "01234567");
  EXPECT_FALSE(truncated);
  out = wav_image_to_linear(to_str("not a wav file at all"), 960000, truncated);
  EXPECT_TRUE(out.empty());
}

// sox makes a file of each format; our linear samples are sox's own decoding
// of it (GSM through libgsm on both sides: the same samples).
TEST(wav_image, ConversionMatchesSox) {
  if (!python_peer::on_path("sox")) GTEST_SKIP() << "sox is not installed";
  temp_dir dir("wav_sox");
  struct row {
    const char* name;
    const char* options;
    int rate, channels;
  } rows[] = {
      {"gsm", "-e gsm-full-rate", 8000, 1},   {"ulaw", "-e u-law", 8000, 1},
      {"pcm mono", "-b 16 -e signed", 8000, 1}, {"pcm stereo", "-b 16 -e signed", 8000, 2},
      {"pcm 16 kHz", "-b 16 -e signed", 16000, 1}, {"pcm 44.1 kHz", "-b 16 -e signed", 44100, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = dir.path() + "/in.wav";
    ASSERT_TRUE(sox_make(path, r.options, r.rate, r.channels));
    const std::string expected = sox_decode(dir.path(), path);
    ASSERT_FALSE(expected.empty());
    bool truncated = true;
    const std::string got = as_le(wav_image_to_linear(read_file(to_str(path)), 0x7FFFFFFF, truncated));
    EXPECT_FALSE(truncated);
    // sox decodes a GSM file's pad byte as nothing; whole blocks only.
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
}

// ffmpeg's own GSM decoder reads the same blocks to nearly the same samples:
// the conversion takes the WAV49 halves in the right order and bit split.
TEST(wav_image, GsmConversionAgreesWithFfmpeg) {
  if (!python_peer::on_path("sox") || !python_peer::on_path("ffmpeg")) GTEST_SKIP() << "sox or ffmpeg missing";
  temp_dir dir("wav_ffmpeg");
  const std::string path = dir.path() + "/in.wav";
  ASSERT_TRUE(sox_make(path, "-e gsm-full-rate", 8000, 1, 2.0));
  const std::string expected = ffmpeg_decode(dir.path(), path);
  bool truncated = false;
  const std::string got = as_le(wav_image_to_linear(read_file(to_str(path)), 0x7FFFFFFF, truncated));
  ASSERT_EQ(got.size(), expected.size());
  double signal = 0, error = 0;
  for (size_t i = 0; i < got.size() / 2; ++i) {
    const double a = sample_at(got, i), b = sample_at(expected, i);
    signal += a * a;
    error += (a - b) * (a - b);
  }
  ASSERT_GT(signal, 0);
  EXPECT_LT(error / signal, 1e-4);
}

TEST(wav_image, JoinWritesOneFileOfTheCommonFormat) {
  temp_dir dir("wav_join");
  const std::string a = dir.path() + "/a.wav", b = dir.path() + "/b.wav", out = dir.path() + "/out.wav";
  struct row {
    const char* name;
    std::string first, second;
    std::string expected;  // the whole result file; empty: none written
  } rows[] = {
      {"gsm", wav(49, 1, 8000, std::string(130, 'a')), wav(49, 1, 8000, std::string(65, 'b')),
       text(wav_header_sized(audio_format_gsm, 195)) + std::string(130, 'a') + std::string(65, 'b')},
      {"ulaw", wav(7, 1, 8000, std::string(100, 'a')), wav(7, 1, 8000, std::string(50, 'b')),
       text(wav_header_sized(audio_format_ulaw, 150)) + std::string(100, 'a') + std::string(50, 'b')},
      {"stereo", wav(1, 2, 8000, "abcd"), wav(1, 2, 8000, "efgh"),
       text(wav_header_sized(audio_format_pcm_stereo, 8)) + "abcdefgh"},
      {"different", wav(1, 1, 8000, "ab"), wav(7, 1, 8000, "cd"), ""},
      {"neither a wav file", "junk", "more junk", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ::remove(out.c_str());
    ASSERT_TRUE(write_file_text(a, r.first));
    ASSERT_TRUE(write_file_text(b, r.second));
    append_wav_files(to_str(out), to_str(a), to_str(b));
    EXPECT_EQ(file_text(out), r.expected);
  }
  const std::string gsm = text(wav_header_sized(audio_format_gsm, 195));
  EXPECT_EQ(gsm.size() + 195, 255u);
  EXPECT_EQ(gsm.substr(4, 4), le32(247));
  EXPECT_EQ(gsm.substr(48, 4), le32(960));
  EXPECT_EQ(text(wav_header_sized(audio_format_ulaw, 150)).substr(4, 4), le32(186));
}

TEST(wav_image, JoinOfDifferentFormatsIsLoggedWithBothNames) {
  temp_dir dir("wav_join_log");
  const std::string a = dir.path() + "/pcm.wav", b = dir.path() + "/ulaw.wav";
  ASSERT_TRUE(write_file_text(a, wav(1, 1, 8000, "ab")));
  ASSERT_TRUE(write_file_text(b, wav(7, 1, 8000, "cd")));
  log_capture logs;
  log_levels media({log_cat_media}, 9);
  append_wav_files(to_str(dir.path() + "/out.wav"), to_str(a), to_str(b));
  EXPECT_TRUE(logs.has("Media: Cannot append " + a + " to " + b + ": Different codec"));
}
