#include "foundation/url_encode.h"

#include <array>

#include "foundation/text_buffer.h"

namespace {

constexpr std::array<bool, 256> make_kept() {
  std::array<bool, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  t['_'] = t['.'] = t['-'] = true;
  return t;
}
constexpr std::array<bool, 256> kept = make_kept();

const char hex_lower[] = "0123456789abcdef";

}  // namespace

void url_encode_append(const str& text, text_buffer& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  int32_t n = text.length();
  char* w = out.reserve_more(static_cast<size_t>(n) * 3);
  size_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    unsigned char b = p[i];
    if (kept[b]) {
      w[k++] = static_cast<char>(b);
    } else {
      w[k++] = '%';
      w[k++] = hex_lower[b >> 4];
      w[k++] = hex_lower[b & 15];
    }
  }
  out.commit(k);
}

str url_encode(const str& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  int32_t n = text.length();
  int32_t i = 0;
  while (i < n && kept[p[i]]) ++i;
  if (i == n) return text;
  text_buffer out;
  url_encode_append(text, out);
  return out.to_str();
}
