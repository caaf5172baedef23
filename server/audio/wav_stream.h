// Streaming of a WAV file to an HTTP client as 16-bit linear PCM at 8000 Hz,
// whatever it is stored as: GSM and u-law are decoded piece by piece as the
// connection takes them, PCM mono and stereo pass through. The file is read
// through its descriptor, never whole; one piece of at most about 8 KB is
// built at a time.
//
// A wav_file belongs to one HTTP connection and is used by the control
// thread alone; it takes no lock.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/str.h"
#include "server/audio/wav_image.h"

struct wav_file {
  int32_t descriptor = -1;
  str name;
  int32_t data_left = 0;      // data bytes still to read (whole samples for PCM)
  int32_t output_length = 0;  // PCM bytes the client receives
  int32_t format = 0;         // 49, 7, 1 or 2; 0 when closed
  str header;                 // not yet sent
  std::unique_ptr<wav49_decoder> gsm;
  // A read came up short: the file holds less than the head announced, and
  // the connection must end rather than leave the client waiting.
  bool short_read = false;

  wav_file() = default;
  ~wav_file() { close(); }
  wav_file(const wav_file&) = delete;
  wav_file& operator=(const wav_file&) = delete;
  wav_file(wav_file&& other) noexcept { *this = std::move(other); }
  wav_file& operator=(wav_file&& other) noexcept;

  bool is_open() const { return descriptor >= 0; }
  // The value for Content-Length: the PCM data and its 44-byte header.
  int32_t total_length() const { return output_length + 44; }
  void close();
};

// Closes file, then opens name (backslashes read as slashes) and prepares
// the stream. The file stays closed when it cannot be opened, is no
// RIFF/WAVE file, or is not GSM, u-law or 16-bit PCM mono or stereo at 8000
// Hz: nothing but those can be announced truthfully.
void wav_stream_open(wav_file& file, const str& name);

// The next piece to send, the header in the first one; the empty text once
// the stream has ended (also after a short read, with short_read set).
str wav_stream_next_chunk(wav_file& file);
