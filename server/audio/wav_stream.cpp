#include "server/audio/wav_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include "server/codecs/g711.h"

namespace {

constexpr int32_t piece_limit = 8192;

// Reads exactly n bytes at the descriptor's position; false when fewer came.
bool read_full(int fd, char* out, int32_t n) {
  int32_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, out + got, static_cast<size_t>(n - got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<int32_t>(r);
  }
  return true;
}

uint32_t le32_of(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void refuse(wav_file& file) { file.close(); }

}  // namespace

wav_file& wav_file::operator=(wav_file&& other) noexcept {
  if (this == &other) return *this;
  close();
  descriptor = other.descriptor;
  other.descriptor = -1;
  name = other.name;
  data_left = other.data_left;
  output_length = other.output_length;
  format = other.format;
  header = other.header;
  gsm = std::move(other.gsm);
  short_read = other.short_read;
  other.close();
  return *this;
}

void wav_file::close() {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
  name = str();
  header = str();
  data_left = output_length = format = 0;
  gsm.reset();
}

void wav_stream_open(wav_file& file, const str& name) {
  file.close();
  file.short_read = false;
  str path;
  for (int32_t i = 0; i < name.length(); ++i) {
    const char c = static_cast<char>(name.at(i));
    if (c == '\0') continue;
    path.append_char(c == '\\' ? '/' : c);
  }
  file.name = path;
  str c_path = path;
  c_path.append_char('\0');
  do {
    file.descriptor = ::open(c_path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (file.descriptor < 0 && errno == EINTR);
  if (file.descriptor < 0) return refuse(file);
  unsigned char head[12];
  if (!read_full(file.descriptor, reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return refuse(file);
  // Positions are 64-bit: no chunk size moves the walk backwards or keeps
  // it in place, so it ends at the RIFF size.
  const int64_t end = static_cast<int64_t>(le32_of(head + 4)) + 8;
  int64_t offset = 12, data_offset = -1;
  uint32_t data_size = 0;
  int32_t format = 0;
  bool fmt_ok = false;
  while (offset < end) {
    unsigned char chunk[8] = {};
    if (::lseek(file.descriptor, offset, SEEK_SET) != offset ||
        !read_full(file.descriptor, reinterpret_cast<char*>(chunk), 8))
      break;
    const uint32_t size = le32_of(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char f[16] = {};
      if (size < 16 || !read_full(file.descriptor, reinterpret_cast<char*>(f), 16)) return refuse(file);
      const uint32_t tag = f[0] | (f[1] << 8), channels = f[2] | (f[3] << 8), rate = le32_of(f + 4);
      const uint32_t bits = f[14] | (f[15] << 8);
      fmt_ok = rate == 8000;
      if (tag == 49 && channels == 1) format = audio_format_gsm;
      else if (tag == 7 && channels == 1) format = audio_format_ulaw;
      else if (tag == 1 && bits == 16 && channels == 1) format = audio_format_pcm;
      else if (tag == 1 && bits == 16 && channels == 2) format = audio_format_pcm_stereo;
      else fmt_ok = false;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data_offset = offset + 8;
      data_size = size;
    }
    offset += 8 + static_cast<int64_t>(size);
  }
  // A format the client could not be told about truthfully is refused
  // before anything is sent.
  if (!fmt_ok) return refuse(file);
  // Content-Length is a 32-bit number: a data chunk that claims more than
  // it can announce is cut to what fits (GSM expands 65 bytes to 640).
  constexpr uint32_t most_output = 0x7FFFFFFFu - 44;
  const uint32_t most_data = format == audio_format_gsm ? most_output / 640 * 65
                             : format == audio_format_ulaw ? most_output / 2
                                                           : most_output;
  if (data_size > most_data) data_size = most_data;
  const int32_t d = static_cast<int32_t>(data_size);
  file.format = format;
  if (format == audio_format_gsm) {
    file.gsm = std::make_unique<wav49_decoder>();
    file.output_length = (d / wav49_block_size) * 640;
    file.data_left = d;
  } else if (format == audio_format_ulaw) {
    file.output_length = 2 * d;
    file.data_left = d;
  } else {
    file.output_length = format == audio_format_pcm ? d & ~1 : d & ~3;
    file.data_left = file.output_length;
  }
  if (data_offset < 0) {
    file.output_length = file.data_left = 0;
    data_offset = 0;
  }
  if (::lseek(file.descriptor, data_offset, SEEK_SET) != data_offset) return refuse(file);
  file.header = wav_header_sized(format == audio_format_pcm_stereo ? audio_format_pcm_stereo : audio_format_pcm,
                                 static_cast<uint32_t>(file.output_length));
}

str wav_stream_next_chunk(wav_file& file) {
  str piece = file.header;
  file.header = str();
  if (!file.is_open()) return piece;
  const int fd = file.descriptor;
  bool failed = false;
  if (file.format == audio_format_gsm) {
    const int32_t room = (piece_limit - piece.length()) / 640;
    const int32_t blocks = std::min(room, file.data_left / wav49_block_size);
    if (blocks > 0) {
      unsigned char in[12 * wav49_block_size + wav49_block_size];
      const int32_t want = blocks * wav49_block_size;
      str out;
      int16_t* o = reinterpret_cast<int16_t*>(str_fill(out, blocks * 640));
      if (!read_full(fd, reinterpret_cast<char*>(in), want)) failed = true;
      else {
        for (int32_t b = 0; b < blocks; ++b) file.gsm->decode(in + b * wav49_block_size, o + b * 320);
        file.data_left -= want;
        piece += out;
      }
    }
    if (file.data_left < wav49_block_size) file.close();
  } else if (file.format == audio_format_ulaw) {
    const int32_t n = std::min(file.data_left, 4096);
    unsigned char in[4096];
    if (!read_full(fd, reinterpret_cast<char*>(in), n)) failed = true;
    else {
      str out;
      ulaw_expand_le(in, n, str_fill(out, 2 * n));
      file.data_left -= n;
      piece += out;
    }
    if (file.data_left <= 0) file.close();
  } else {
    const int32_t n = std::min(file.data_left, piece_limit);
    str out;
    char* o = str_fill(out, n);
    if (!read_full(fd, o, n)) failed = true;
    else {
      file.data_left -= n;
      piece += out;
    }
    if (file.data_left < 2) file.close();
  }
  if (failed) {
    file.short_read = true;
    file.close();
  }
  return piece;
}
