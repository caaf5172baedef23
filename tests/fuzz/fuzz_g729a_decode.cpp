// The G.729 Annex A decoder on arbitrary bytes: every 10-byte frame, good or
// erased, decodes to 80 samples on one record without fault, and its
// parameters pack back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "server/codecs/g729/g729a_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static g729a_channel dec;
  g729a_init_channel(&dec);
  for (size_t at = 0; at + 10 <= size; at += 10) {
    int16_t prm[11];
    uint8_t back[10];
    bits2prm_ld8k(data + at, prm);
    prm2bits_ld8k(prm, back);
    if (std::memcmp(back, data + at, 10) != 0) abort();
    int16_t out[80];
    // The first byte's low bits also choose erasure and parity errors.
    g729a_decode_frame_flags(&dec, data + at, (data[at] & 0x0f) == 0, (data[at] & 0x30) == 0x30,
                             out);
  }
  return 0;
}
