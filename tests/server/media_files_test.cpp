// The file writer and the recording files: what reaches the disk, its
// WAV header, its permissions, the queue's order and the audio cache; sox
// reads what is written.
#include "server/media_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bus/soap_queues.h"
#include "foundation/run_mutexes.h"
#include "server/core/recording_messages.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string>& posted() {
  static std::vector<std::string> up;
  return up;
}

uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// 10 ms of a 1 kHz tone, mono or two channels (the tone on both).
str tone_piece(int channels, int index) {
  std::vector<int16_t> s;
  for (int i = 0; i < 80; ++i) {
    const double t = (index * 80 + i) / 8000.0;
    const auto v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1000 * t));
    for (int c = 0; c < channels; ++c) s.push_back(v);
  }
  return str(s.data(), static_cast<int32_t>(s.size() * 2));
}

std::string shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class MediaFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.create("media_files_"));
    old_mask = umask(0);
    srv_run_mutex.lock("MediaFiles", 1);
    // Requests other tests of this program left queued are not ours to write.
    file_requests.clear();
    posted().clear();
    out_post_observer = [](const str& m) { posted().push_back(std::string(m.data(), m.length())); };
  }
  void TearDown() override {
    out_post_observer = nullptr;
    drain();
    audio_cache.clear();
    srv_run_mutex.unlock("MediaFiles", 2);
    umask(old_mask);
  }
  // Works the queue to its end as the media loop and the writer thread do.
  static void drain() {
    for (int i = 0; i < 100000 && !file_requests.empty(); ++i) {
      fd_audio_prepare();
      file_writer_step();
    }
  }
  std::string path(const std::string& name) { return dir.path() + "/" + name; }
  str spath(const std::string& name) { return str(path(name).c_str()); }
  static mode_t mode_of(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
  }
  temp_dir dir;
  mode_t old_mask = 0;
};

// Every piece handed over is written, from the first to the last; a limit
// counts 10 ms per piece whatever the channels; the header's sizes are the
// file's.
TEST_F(MediaFiles, RecordingsHoldAllTheirAudioWithTrueHeaders) {
  struct {
    uint32_t format;
    int channels;
    int pieces;
    uint32_t max_seconds;
    uint32_t data_size;
    uint32_t header;
    const char* sox_encoding;
  } cases[] = {
      {audio_format_pcm, 1, 100, 0, 16000, 44, "Signed Integer PCM"},
      {audio_format_pcm, 1, 150, 1, 16000, 44, "Signed Integer PCM"},
      {audio_format_pcm_stereo, 2, 100, 0, 32000, 44, "Signed Integer PCM"},
      {audio_format_pcm_stereo, 2, 150, 1, 32000, 44, "Signed Integer PCM"},
      {audio_format_ulaw, 1, 150, 1, 8000, 44, "u-law"},
      {audio_format_gsm, 1, 400, 0, 6500, 60, "GSM"},
      {audio_format_gsm, 1, 80, 0, 1300, 60, "GSM"},
      {audio_format_pcm, 1, 0, 0, 0, 44, "Signed Integer PCM"},
      // 1000 pieces of PCM: more than one hand-over of 126976 bytes.
      {audio_format_pcm, 1, 1000, 0, 160000, 44, "Signed Integer PCM"},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::string name = "r" + std::to_string(k++) + ".wav";
    SCOPED_TRACE(name);
    record_file file;
    file.open(7, spath(name), c.format, c.max_seconds, false);
    for (int i = 0; i < c.pieces; ++i) file.write(tone_piece(c.channels, i));
    file.close();
    drain();
    const std::string b = file_text(path(name));
    const uint32_t pad = c.data_size & 1;
    ASSERT_EQ(b.size(), c.header + c.data_size + pad);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, 4), c.header + c.data_size + pad - 8);
    EXPECT_EQ(le32(b, c.header - 4), c.data_size);
    if (c.format == audio_format_gsm) EXPECT_EQ(le32(b, 48), c.data_size / 65 * 320);
    EXPECT_EQ(mode_of(path(name)), 0640u);
    if (system("sox --version >/dev/null 2>&1") != 0 || c.pieces == 0) continue;
    EXPECT_NE(shell("sox --i -e " + path(name)).find(c.sox_encoding), std::string::npos);
    EXPECT_EQ(shell("sox --i -c " + path(name)), std::to_string(c.channels) + "\n");
    EXPECT_EQ(shell("sox --i -r " + path(name)), "8000\n");
    // The tone survives: its rough frequency from sox's stat.
    const std::string stat = shell("sox " + path(name) + " -n remix 1 stat 2>&1");
    const size_t at = stat.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat;
    const int freq = std::stoi(stat.substr(at + 18));
    EXPECT_NEAR(freq, 1000, 60) << stat;
  }
}

// A recording continued with keep_existing goes on after the file's audio,
// and the final header covers both parts.
TEST_F(MediaFiles, ContinuedRecordingHeaderCoversTheWholeFile) {
  record_file file;
  file.open(1, spath("c.wav"), audio_format_pcm, 0, true);
  for (int i = 0; i < 50; ++i) file.write(tone_piece(1, i));
  file.close();
  drain();
  file.open(1, spath("c.wav"), audio_format_pcm, 0, true);
  for (int i = 50; i < 80; ++i) file.write(tone_piece(1, i));
  file.close();
  drain();
  const std::string b = file_text(path("c.wav"));
  ASSERT_EQ(b.size(), 44u + 80 * 160);
  EXPECT_EQ(le32(b, 40), 80u * 160);
  EXPECT_EQ(le32(b, 4), 80u * 160 + 36);
  EXPECT_EQ(b.find("RIFF", 4), std::string::npos) << "no second header in the middle";
}

// Appends: directories and files get their modes; a failed write is not
// reported as written; an odd data size gets its pad byte.
TEST_F(MediaFiles, AppendsCreateModesAndReportOnlyWhatWasWritten) {
  ASSERT_TRUE(write_file_text(path("plain"), "x"));
  struct {
    const char* name;
    uint32_t format;
    const char* data;
    bool create;
    bool reported;
    unsigned mode;  // 01000: no file
    size_t size;
  } cases[] = {
      {"rec/2024/a.wav", audio_format_ulaw, "abc", true, true, 0640, 44 + 3 + 1},
      {"pcap/x/b.pcap", 0, "abc", true, true, 0600, 3},
      {"plain/c.wav", audio_format_ulaw, "abc", true, false, 01000, 0},  // a file where a folder must be
      {"missing.wav", audio_format_ulaw, "abc", false, false, 01000, 0},  // continued, but not there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    posted().clear();
    append_something(3, str(), spath(c.name), str(c.data), c.format, c.create, true, 3);
    drain();
    EXPECT_EQ(posted().size(), c.reported ? 1u : 0u);
    EXPECT_EQ(mode_of(path(c.name)), c.mode);
    if (c.size) EXPECT_EQ(file_text(path(c.name)).size(), c.size);
  }
  EXPECT_EQ(mode_of(path("rec")), 0750u);
  EXPECT_EQ(mode_of(path("rec/2024")), 0750u);
  const std::string b = file_text(path("rec/2024/a.wav"));
  EXPECT_EQ(le32(b, 40), 3u);
  EXPECT_EQ(le32(b, 4), 40u);
  // A piece that cannot fit the slot is refused and queues nothing on disk.
  posted().clear();
  append_something(3, str(), spath("big.wav"), str::str_repeat('a', file_slot_bytes + 1), 0, true, true, 0);
  drain();
  EXPECT_EQ(mode_of(path("big.wav")), 01000u);
  EXPECT_TRUE(posted().empty());
}

// The queue keeps order: the last append and its header come before the
// rename to the final name; the same final name renames nothing.
TEST_F(MediaFiles, FinalNameIsTakenAfterTheLastAppend) {
  record_file file;
  file.open(1, spath("tmp.wav"), audio_format_ulaw, 0, false);
  for (int i = 0; i < 10; ++i) file.write(tone_piece(1, i));
  file.set_final_name(spath("final.wav"));
  file.close();
  ASSERT_EQ(file_requests.size(), 2u);
  EXPECT_EQ(file_requests.back().kind, file_request_rename);
  drain();
  EXPECT_EQ(mode_of(path("tmp.wav")), 01000u);
  EXPECT_EQ(le32(file_text(path("final.wav")), 40), 800u);

  file.open(1, spath("same.wav"), audio_format_ulaw, 0, false);
  file.set_final_name(spath("same.wav"));
  file.close();
  EXPECT_EQ(file_requests.size(), 1u);
  drain();
  EXPECT_EQ(file_text(path("same.wav")).size(), 44u);
}

// The audio cache: one read for two readers, pieces of 131072 bytes,
// backslashes as folders, an append dropping the entry, the JSON listing.
TEST_F(MediaFiles, CacheReadsOnceAndSharesTheContent) {
  EXPECT_EQ(std::string(get_cache_filenames().data(), get_cache_filenames().length()), "[]");
  ASSERT_EQ(mkdir(path("g").c_str(), 0700), 0);
  std::string big(262144, 'q');
  big[5] = 'x';
  ASSERT_TRUE(write_file_text(path("g/a.wav"), big));
  const str name = str((dir.path() + "/g\\a.wav").c_str());
  read_open(name, false);
  read_open(name, true);
  drain();
  ASSERT_EQ(audio_cache.count(name), 1u);
  EXPECT_EQ(audio_cache[name].usage, 2);
  EXPECT_EQ(audio_cache[name].keep, 60);
  EXPECT_EQ(std::string(audio_cache[name].content.data(), audio_cache[name].content.length()), big);
  read_close(name);
  drain();
  EXPECT_EQ(audio_cache[name].usage, 1);
  const std::string listing(get_cache_filenames().data(), get_cache_filenames().length());
  EXPECT_NE(listing.find("\"usage\":1,\"duration\":60,\"size\":262144"), std::string::npos) << listing;
  append_something(0, str(), name, str("z"), 0, false, false, 0);
  drain();
  EXPECT_EQ(audio_cache.count(name), 0u);
  EXPECT_EQ(file_text(path("g/a.wav")).size(), 262145u);
  // A file that is not there is cached empty; a name too long caches nothing.
  read_open(spath("none.wav"), false);
  read_open(str(std::string(1023, 'n').c_str()), false);
  drain();
  EXPECT_EQ(audio_cache.count(spath("none.wav")), 1u);
  EXPECT_TRUE(audio_cache[spath("none.wav")].content.empty());
  EXPECT_EQ(audio_cache.count(str(std::string(1023, 'n').c_str())), 0u);
  EXPECT_EQ(std::string(get_audio_stat().data(), get_audio_stat().length()), "WAV cache: 1");
}

}  // namespace
