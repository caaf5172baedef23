// SHA-512 crypt on arbitrary keys and settings: the setting reader never
// crashes, the result always has the "$6$[rounds=N$]salt$" shape with 86
// hash characters, and a result passed back as the setting reproduces
// itself. The input is the key, a zero byte, then the setting.
//
// Hashing costs thousands of SHA-512 blocks, so only about one input in 32
// (chosen by a checksum of the input) is hashed, and settings with a number
// of five or more digits (10000 rounds and up) are skipped.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "crypto/sha512_crypt.h"
#include "foundation/str.h"

static const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

static bool long_number(const uint8_t* p, size_t n) {
  size_t run = 0;
  for (size_t i = 0; i < n; ++i) {
    run = (p[i] >= '0' && p[i] <= '9') ? run + 1 : 0;
    if (run >= 5) return true;
  }
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 600 || long_number(data, size)) return 0;
  uint32_t sum = 2166136261u;
  for (size_t i = 0; i < size; ++i) sum = (sum ^ data[i]) * 16777619u;
  if (sum % 32 != 0) return 0;

  const uint8_t* zero = static_cast<const uint8_t*>(memchr(data, 0, size));
  const size_t key_len = zero ? static_cast<size_t>(zero - data) : size;
  const str key(data, static_cast<int32_t>(key_len));
  const str setting = zero ? str(zero + 1, static_cast<int32_t>(size - key_len - 1)) : str();

  const str out = sha512_crypt(key, setting);
  const char* p = out.data();
  const int32_t n = out.length();
  if (n < 3 + 1 + 86 || memcmp(p, "$6$", 3) != 0) abort();
  for (int32_t i = n - 86; i < n; ++i)
    if (!memchr(alphabet, p[i], 64)) abort();
  if (p[n - 87] != '$') abort();
  // Between the prefix and the hash: an optional rounds field, then a salt
  // of at most 16 bytes without "$".
  int32_t salt_from = 3;
  const bool has_rounds = n - 87 - 3 >= 7 && memcmp(p + 3, "rounds=", 7) == 0 &&
                          memchr(p + 10, '$', static_cast<size_t>(n - 87 - 10)) != nullptr;
  if (has_rounds) salt_from = static_cast<int32_t>(static_cast<const char*>(memchr(p + 10, '$', n - 87 - 10)) - p) + 1;
  const int32_t salt_len = n - 87 - salt_from;
  if (salt_len < 0 || salt_len > 16) abort();
  if (memchr(p + salt_from, '$', static_cast<size_t>(salt_len))) abort();
  // A salt that itself reads as a rounds field cannot round-trip (the
  // scheme's own ambiguity); every other result reproduces itself.
  if (!has_rounds && salt_len >= 7 && memcmp(p + 3, "rounds=", 7) == 0) return 0;
  if (sha512_crypt(key, out) != out) abort();
  return 0;
}
