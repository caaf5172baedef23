// Streaming WAV files as 16-bit PCM: lengths announced and pieces sent per
// format, the formats refused before any head, short files, hostile chunk
// sizes, and files sox makes arriving as sox decodes them.
#include "server/audio/wav_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/server/audio/wav_files.h"

using namespace wav_files;

namespace {

struct streamed {
  bool open = false;
  int32_t announced = 0;
  std::vector<size_t> pieces;
  std::string body;
  bool short_read = false;
};

streamed stream(const std::string& path) {
  streamed s;
  wav_file f;
  wav_stream_open(f, to_str(path));
  s.open = f.is_open();
  if (!s.open) return s;
  s.announced = f.total_length();
  for (int i = 0; i < 100000; ++i) {
    const str piece = wav_stream_next_chunk(f);
    if (piece.empty()) break;
    s.pieces.push_back(static_cast<size_t>(piece.length()));
    s.body += text(piece);
  }
  s.short_read = f.short_read;
  return s;
}

}  // namespace

TEST(wav_stream, PiecesAndLengthsPerFormat) {
  temp_dir dir("wav_stream");
  const std::string path = dir.path() + "/f.wav";
  struct row {
    const char* name;
    std::string file;
    int32_t announced;
    std::vector<size_t> pieces;
  } rows[] = {
      {"ulaw", wav(7, 1, 8000, std::string(10000, '\xff')), 20044, {8236, 8192, 3616}},
      {"gsm", riff(chunk("fmt ", fmt_body(49, 1, 8000)) + chunk("fact", le32(32000)) +
                   chunk("data", std::string(6500, '\0'))),
       64044, {7724, 7680, 7680, 7680, 7680, 7680, 7680, 7680, 2560}},
      {"pcm odd", wav(1, 1, 8000, std::string(9, 'p')), 52, {52}},
      {"stereo", wav(1, 2, 8000, std::string(10, 's')), 52, {52}},
      {"no data chunk", riff(chunk("fmt ", fmt_body(1, 1, 8000))), 44, {44}},
      // A chunk past the RIFF size is not seen.
      {"past the RIFF size", "RIFF" + le32(4 + 24) + "WAVE" + chunk("fmt ", fmt_body(1, 1, 8000)) + chunk("data", "dd"),
       44, {44}},
      // Sizes that would move the walk backwards end it instead.
      {"huge chunk size", riff(chunk("fmt ", fmt_body(7, 1, 8000)) + "LIST" + le32(0xFFFFFFF8u) + chunk("data", "u")),
       44, {44}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(write_file_text(path, r.file));
    const streamed s = stream(path);
    ASSERT_TRUE(s.open);
    EXPECT_EQ(s.announced, r.announced);
    EXPECT_EQ(s.pieces, r.pieces);
    EXPECT_EQ(static_cast<int32_t>(s.body.size()), r.announced);
    EXPECT_FALSE(s.short_read);
  }
  // The head announces PCM of the file's channel count at 8000 Hz.
  ASSERT_TRUE(write_file_text(path, wav(1, 2, 8000, std::string(10, 's'))));
  EXPECT_EQ(stream(path).body, text(wav_header_sized(audio_format_pcm_stereo, 8)) + std::string(8, 's'));
  ASSERT_TRUE(write_file_text(path, wav(7, 1, 8000, std::string("\x00\x7f\x80", 3))));
  EXPECT_EQ(stream(path).body,
            text(wav_header_sized(audio_format_pcm, 6)) + le16(static_cast<uint16_t>(-32124)) + le16(0) + le16(32124));
  // Backslashes name the same file.
  std::string backslashed = path;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  EXPECT_TRUE(stream(backslashed).open);
}

// What the head could not announce truthfully is refused before it.
TEST(wav_stream, RefusedFiles) {
  temp_dir dir("wav_stream_refused");
  const std::string path = dir.path() + "/f.wav";
  struct row {
    const char* name;
    std::string file;
  } rows[] = {
      {"alaw", wav(6, 1, 8000, "aa")},
      {"16 kHz", wav(1, 1, 16000, "aaaa")},
      {"8-bit pcm", riff(chunk("fmt ", le16(1) + le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8)) +
                         chunk("data", "aa"))},
      {"three channels", wav(1, 3, 8000, "aaaaaa")},
      {"stereo ulaw", wav(7, 2, 8000, "aa")},
      {"no fmt", riff(chunk("data", "aaaa"))},
      {"short fmt", riff(chunk("fmt ", "\x01\x00\x01\x00") + chunk("data", "aaaa"))},
      {"not RIFF", "RIFX" + le32(100) + "WAVE" + chunk("fmt ", fmt_body(1, 1, 8000))},
      {"short", "RIFF"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(write_file_text(path, r.file));
    EXPECT_FALSE(stream(path).open);
  }
  EXPECT_FALSE(stream(dir.path() + "/missing.wav").open);
  wav_file f;
  EXPECT_TRUE(wav_stream_next_chunk(f).empty());
}

// A file shorter than its data chunk claims: the stream stops short and says
// so, so the connection can end instead of leaving the client waiting.
TEST(wav_stream, ShortFileIsReported) {
  temp_dir dir("wav_stream_short");
  const std::string path = dir.path() + "/f.wav";
  for (int tag : {1, 7, 49}) {
    SCOPED_TRACE(tag);
    std::string file = wav(static_cast<uint32_t>(tag), 1, 8000, std::string(20000, '\0'));
    file.resize(file.size() - 15000);
    ASSERT_TRUE(write_file_text(path, file));
    const streamed s = stream(path);
    ASSERT_TRUE(s.open);
    EXPECT_TRUE(s.short_read);
    EXPECT_LT(static_cast<int32_t>(s.body.size()), s.announced);
  }
  // A data chunk that claims more than a Content-Length can carry is
  // announced as the most that fits, never as a negative length.
  for (int tag : {1, 7, 49}) {
    SCOPED_TRACE(tag);
    ASSERT_TRUE(write_file_text(path, riff(chunk("fmt ", fmt_body(static_cast<uint32_t>(tag), 1, 8000)) + "data" +
                                               le32(0xFFFFFFF0u) + std::string(1000, '\0'))));
    const streamed s = stream(path);
    ASSERT_TRUE(s.open);
    EXPECT_GT(s.announced, 0x7F000000);
    EXPECT_TRUE(s.short_read);
  }
}

TEST(wav_stream, FilesMadeBySoxArriveAsSoxDecodesThem) {
  if (!python_peer::on_path("sox")) GTEST_SKIP() << "sox is not installed";
  temp_dir dir("wav_stream_sox");
  struct row {
    const char* name;
    const char* options;
    int channels;
  } rows[] = {{"gsm", "-e gsm-full-rate", 1}, {"ulaw", "-e u-law", 1}, {"pcm", "-b 16 -e signed", 1},
              {"stereo", "-b 16 -e signed", 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = dir.path() + "/" + r.name + ".wav";
    ASSERT_TRUE(sox_make(path, r.options, 8000, r.channels, 3.0));
    const std::string expected = sox_decode(dir.path(), path);
    const streamed s = stream(path);
    ASSERT_TRUE(s.open);
    ASSERT_EQ(s.body.size(), 44 + expected.size());
    EXPECT_EQ(s.announced, static_cast<int32_t>(s.body.size()));
    EXPECT_TRUE(s.body.substr(44) == expected);
    // sox reads what we send as the PCM it made.
    const std::string out = dir.path() + "/out.wav";
    ASSERT_TRUE(write_file_text(out, s.body));
    EXPECT_TRUE(sox_decode(dir.path(), out) == expected);
  }
}
