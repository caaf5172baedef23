#include "pbx/fax_page_coder.h"

#include <cstring>
#include <vector>

#include "pbx/t4_code_tables.h"

namespace {

// A code word as bits (right-aligned) and their number.
struct code_word {
  uint16_t bits = 0;
  uint8_t length = 0;
};

struct compiled_codes {
  code_word terminating[2][t4_terminating_count];  // [black]
  code_word makeup[2][t4_makeup_count];
};

code_word compile(const char* text) {
  code_word w;
  for (const char* p = text; *p != '\0'; ++p) {
    w.bits = static_cast<uint16_t>((w.bits << 1) | (*p == '1' ? 1 : 0));
    w.length += 1;
  }
  return w;
}

const compiled_codes& codes() {
  static const compiled_codes table = [] {
    compiled_codes c;
    for (int i = 0; i < t4_terminating_count; i++) {
      c.terminating[0][i] = compile(t4_white_terminating_codes[i]);
      c.terminating[1][i] = compile(t4_black_terminating_codes[i]);
    }
    for (int i = 0; i < t4_makeup_count; i++) {
      c.makeup[0][i] = compile(t4_white_makeup_codes[i]);
      c.makeup[1][i] = compile(t4_black_makeup_codes[i]);
    }
    return c;
  }();
  return table;
}

constexpr code_word eol{1, 12};  // eleven 0 bits and a 1

// Collects the bits of the page, the most significant first, and writes
// them 32 at a time into a buffer that the caller keeps large enough for
// the next row.
struct bit_writer {
  uint8_t* out = nullptr;
  size_t length = 0;
  uint64_t pending = 0;  // the low `count` bits are waiting
  int32_t count = 0;

  void put(code_word w) {
    pending = (pending << w.length) | w.bits;
    count += w.length;
    if (count >= 32) {
      count -= 32;
      const uint32_t word = static_cast<uint32_t>(pending >> count);
      out[length] = static_cast<uint8_t>(word >> 24);
      out[length + 1] = static_cast<uint8_t>(word >> 16);
      out[length + 2] = static_cast<uint8_t>(word >> 8);
      out[length + 3] = static_cast<uint8_t>(word);
      length += 4;
    }
  }
  // Whole bytes out; fewer than 8 bits stay.
  void flush_bytes() {
    while (count >= 8) {
      count -= 8;
      out[length++] = static_cast<uint8_t>(pending >> count);
    }
  }
};

// The run of pixels of one colour from x, stopping at the end of the row:
// whole 64-bit words of that colour at a time, then within a byte the
// leading bits of that colour.
int32_t run_from(const uint8_t* row, int32_t x, int32_t width, bool black) {
  const uint64_t same_word = black ? ~uint64_t{0} : 0;
  int32_t end = x;
  while (end < width) {
    const int32_t bit = end & 7;
    if (bit == 0 && end + 64 <= width) {
      uint64_t word;
      std::memcpy(&word, row + (end >> 3), 8);
      if (word == same_word) {
        end += 64;
        continue;
      }
    }
    uint8_t byte = row[end >> 3];
    if (!black) byte = static_cast<uint8_t>(~byte);  // the pixels of this colour are now the set bits
    const uint8_t others = static_cast<uint8_t>(~(byte << bit));
    int32_t same = others == 0 ? 8 : __builtin_clz(uint32_t{others} << 24);
    if (same > 8 - bit) same = 8 - bit;
    end += same;
    if (same < 8 - bit) break;
  }
  return (end < width ? end : width) - x;
}

void put_run(bit_writer& w, const compiled_codes& c, int32_t run, bool black) {
  const int b = black ? 1 : 0;
  if (run >= 64) {
    w.put(c.makeup[b][(run - 64) / 64]);
    run %= 64;
  }
  w.put(c.terminating[b][run]);
}

}  // namespace

fax_page_coder::fax_page_coder(const str& page, int32_t page_width, int32_t page_height)
    : bitmap(page), width(page_width), height(page_height) {
  if (width < 1 || width > max_width || height < 0) return;
  const int64_t size = static_cast<int64_t>((width + 7) / 8) * height;
  if (size > INT32_MAX / 2) return;
  if (bitmap.length() < size) {
    str padded;
    padded.reserve(static_cast<int32_t>(size));
    padded += bitmap;
    const int32_t missing = static_cast<int32_t>(size) - bitmap.length();
    std::vector<char> zeros(static_cast<size_t>(missing), '\0');
    padded.append_bytes(zeros.data(), missing);
    bitmap = padded;
  }
}

str fax_page_coder::encode() {
  if (width < 1 || width > max_width || height < 0) return str();
  const int32_t stride = (width + 7) / 8;
  if (static_cast<int64_t>(stride) * height > bitmap.length()) return str();  // too large to have been made up
  const compiled_codes& c = codes();
  // The most one row can take: its EOL and width + 1 runs of at most two
  // code words (13 + 12 bits), plus the bits still pending.
  const size_t row_room = (12 + static_cast<size_t>(width + 1) * 25) / 8 + 16;
  std::vector<uint8_t> buffer(static_cast<size_t>(output.length()) + static_cast<size_t>(bitmap.length()) / 2 +
                              row_room * 2);
  std::memcpy(buffer.data(), output.data(), static_cast<size_t>(output.length()));
  bit_writer w;
  w.out = buffer.data();
  w.length = static_cast<size_t>(output.length());
  w.pending = static_cast<uint64_t>(bit_buffer >> (8 - bit_count));
  w.count = bit_count;
  const uint8_t* page = reinterpret_cast<const uint8_t*>(bitmap.data());
  for (int32_t y = 0; y < height; y++) {
    if (buffer.size() - w.length < row_room) {
      buffer.resize(buffer.size() * 2 + row_room);
      w.out = buffer.data();
    }
    const uint8_t* row = page + static_cast<int64_t>(y) * stride;
    w.put(eol);
    bool black = false;
    for (int32_t x = 0; x < width;) {
      const int32_t run = run_from(row, x, width, black);
      put_run(w, c, run, black);
      x += run;
      black = !black;
    }
  }
  for (int i = 0; i < 6; i++) w.put(eol);  // return to control; room left from the last row check
  w.flush_bytes();
  if (w.count > 0) buffer[w.length++] = static_cast<uint8_t>(w.pending << (8 - w.count));
  bit_buffer = 0;
  bit_count = 0;
  output = str(buffer.data(), static_cast<int32_t>(w.length));
  return output;
}
