#include "crypto/crc32.h"

#include <cstring>

#include "foundation/str.h"

namespace {

// Eight tables so the CRC advances eight bytes per step (slicing-by-8);
// table 0 is the standard byte-at-a-time table, the others follow from it.
struct crc_tables {
  uint32_t t[8][256];
  constexpr crc_tables() : t() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++)
      for (int k = 1; k < 8; k++) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};

constexpr crc_tables crc_table;

uint32_t crc32_bytes(uint32_t crc, const unsigned char* p, size_t n) {
  const auto& t = crc_table.t;
  while (n >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    lo = __builtin_bswap32(lo);
    hi = __builtin_bswap32(hi);
#endif
    lo ^= crc;
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace

uint32_t crc32(const str& data) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  return crc32_bytes(0xFFFFFFFFu, p, static_cast<size_t>(data.length())) ^ 0xFFFFFFFFu;
}

uint32_t adler32_update(uint32_t adler, const void* bytes, size_t n) {
  constexpr uint32_t base = 65521;
  // The largest run of bytes whose sums cannot overflow 32 bits before the
  // modulo is taken.
  constexpr size_t run_max = 5552;
  const auto* p = static_cast<const unsigned char*>(bytes);
  uint32_t a = adler & 0xFFFF;
  uint32_t b = adler >> 16;
  while (n > 0) {
    size_t run = n < run_max ? n : run_max;
    n -= run;
    while (run >= 8) {
      for (int k = 0; k < 8; k++) {
        a += p[k];
        b += a;
      }
      p += 8;
      run -= 8;
    }
    while (run--) {
      a += *p++;
      b += a;
    }
    a %= base;
    b %= base;
  }
  return (b << 16) | a;
}
