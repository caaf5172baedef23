#include "server/media/music_source.h"

#include "foundation/clock.h"
#include "server/media/rtp_stream.h"

std::map<int32_t, int64_t> moh_last_position;

namespace {

// The clock that synchronised starts follow: as if every file had been
// playing in a loop since the process started.
const uint64_t process_origin_ns = clock_ns();

str silence(int32_t nbytes) { return nbytes > 0 ? str::str_repeat('\0', nbytes) : str(); }

// The decimal value of a port field; 0 unless it is all digits.
int32_t port_of(const str& field) {
  if (field.empty() || field.length() > 5) return 0;
  int32_t v = 0;
  for (int32_t i = 0; i < field.length(); ++i) {
    const unsigned char c = field.at(i);
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v <= 65535 ? v : 0;
}

// The ":"-separated field n (0-based) of a text; empty past the end.
str colon_field(const str& text, int32_t n) {
  int32_t start = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t colon = text.substr_from(start).find_char(':');
    if (colon < 0) return str();
    start += colon + 1;
  }
  const str rest = text.substr_from(start);
  const int32_t colon = rest.find_char(':');
  return colon < 0 ? rest : rest.left(colon);
}

}  // namespace

void media_source::set(int32_t leg_key, const str& source, const str& start_mode) {
  key = leg_key;
  name = source;
  mode = start_mode;
  if (colon_field(name, 0).equals_cstring("rtp")) {
    kind = 2;
    port = port_of(colon_field(name, 1));
    if (port > 0) {
      rtp_stream& stream = rtp_streams[port];
      if (!stream.is_open()) {
        stream.open(port);
        stream_position = stream.write_position();
      }
      stream.set_codec(colon_field(name, 2));
    }
    return;
  }
  kind = 0;
  reader.open(name, true);
}

void media_source::clear() {
  name.clear();
  reader.close();
}

str media_source::main_read(int32_t nbytes) {
  str samples = reader.read(nbytes);
  if (samples.length() == nbytes) {
    moh_last_position[key] = reader.position_ms();
    return samples;
  }
  reader.rewind();
  moh_last_position[key] = 0;
  samples = reader.read(nbytes);
  if (samples.length() == nbytes) return samples;
  return silence(nbytes);
}

str media_source::fetch(int32_t nbytes) {
  if (kind == 2) {
    const auto it = rtp_streams.find(port);
    if (port <= 0 || it == rtp_streams.end()) return silence(nbytes);
    str samples = get_samples(it->second, stream_position, mode.empty(), nbytes / 2);
    mode = str("false");
    return samples;
  }
  const bool synchronised = mode.empty();
  if (synchronised || mode.equals_cstring("begin") || mode.equals_cstring("last")) {
    if (!reader.is_loaded()) return reader.read(nbytes);
    if (synchronised) {
      const int64_t units = reader.length_ms() / 10;
      if (units == 0) return silence(nbytes);
      const int64_t since_start = (clock_ns() - process_origin_ns + 500000) / 1000000 / 10;
      reader.skip_ms((since_start % units) * 10);
    } else if (mode.equals_cstring("begin")) {
      reader.rewind();
    } else {
      const auto it = moh_last_position.find(key);
      if (it != moh_last_position.end()) reader.skip_ms(it->second);
    }
    mode = str("false");
  }
  return main_read(nbytes);
}
