#include "foundation/passwords.h"

#include <cstdint>

#include "foundation/str_util.h"

namespace {

constexpr char password_alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!$+#*_-";
constexpr int password_alphabet_size = sizeof password_alphabet - 1;  // 69
constexpr char digit_alphabet[] = "0123456789";
constexpr int digit_alphabet_size = sizeof digit_alphabet - 1;

// Bytes at or above the largest multiple of the alphabet size are thrown
// away, so every character is exactly as likely as every other.
str random_text(const char* alphabet, int size, int count) {
  const int limit = 256 - 256 % size;
  str out;
  out.writable(count);
  char* p = out.writable_data();
  int filled = 0;
  while (filled < count) {
    str pool = random_bytes(2 * count);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(pool.data());
    for (int i = 0; i < pool.length() && filled < count; ++i)
      if (b[i] < limit) p[filled++] = alphabet[b[i] % size];
  }
  return out;
}

}  // namespace

str random_password() { return random_text(password_alphabet, password_alphabet_size, 16); }

str random_digits() { return random_text(digit_alphabet, digit_alphabet_size, 10); }

str random_hex_digits(int count) {
  static const char digits[] = "0123456789abcdef";
  str out;
  out.writable(count);
  char* p = out.writable_data();
  str bytes = random_bytes(count);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (int i = 0; i < count; ++i) p[i] = digits[b[i] & 15];
  return out;
}
