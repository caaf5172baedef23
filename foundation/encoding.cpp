#include "foundation/encoding.h"

#include <array>
#include <ctime>

#include "foundation/log.h"
#include "foundation/text_buffer.h"

namespace {

const char hex_lower[] = "0123456789abcdef";
const char hex_upper[] = "0123456789ABCDEF";
const char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr unsigned char not_hex = 0xFF;

constexpr std::array<unsigned char, 256> make_hex_values() {
  std::array<unsigned char, 256> t{};
  for (auto& v : t) v = not_hex;
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 6; ++i) {
    t['a' + i] = static_cast<unsigned char>(10 + i);
    t['A' + i] = static_cast<unsigned char>(10 + i);
  }
  return t;
}
constexpr std::array<unsigned char, 256> hex_values = make_hex_values();

// Values of base64 characters; 64 ends the input, 0xFF is skipped.
constexpr unsigned char b64_end = 64;
constexpr unsigned char b64_skip = 0xFF;

constexpr std::array<unsigned char, 256> make_b64_values(bool url_safe) {
  std::array<unsigned char, 256> t{};
  for (auto& v : t) v = b64_skip;
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<unsigned char>(i);
    t['a' + i] = static_cast<unsigned char>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<unsigned char>(52 + i);
  if (url_safe) {
    t['-'] = 62;
    t['_'] = 63;
  } else {
    t['+'] = 62;
    t['/'] = 63;
    t['='] = b64_end;
  }
  return t;
}
constexpr std::array<unsigned char, 256> b64_values = make_b64_values(false);
constexpr std::array<unsigned char, 256> b64url_values = make_b64_values(true);

str base64_decode_with(const str& text, const std::array<unsigned char, 256>& values) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  int32_t n = text.length();
  text_buffer out;
  char* w = out.reserve_more(static_cast<size_t>(n) * 3 / 4 + 3);
  size_t k = 0;
  unsigned state = 0;    // bits still owed to the pending byte: 0, 6, 4 or 2
  unsigned pending = 0;  // high bits of the next output byte
  for (int32_t i = 0; i < n; ++i) {
    unsigned v = values[p[i]];
    if (v == b64_skip) continue;
    if (v == b64_end) break;
    switch (state) {
      case 0:
        pending = (v << 2) & 255;
        state = 6;
        break;
      case 6:
        w[k++] = static_cast<char>(pending | (v >> 4));
        pending = (v << 4) & 255;
        state = 4;
        break;
      case 4:
        w[k++] = static_cast<char>(pending | (v >> 2));
        pending = (v << 6) & 255;
        state = 2;
        break;
      default:
        w[k++] = static_cast<char>(pending | v);
        pending = 0;
        state = 0;
        break;
    }
  }
  out.commit(k);
  return out.to_str();
}

bool is_blank_byte(unsigned char b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == 0; }

// A Content-Length value: decimal digits only, within a str's length range.
bool parse_content_length(const str& value, int64_t& length) {
  const char* p = value.data();
  int32_t n = value.length();
  int64_t v = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
    if (v > INT32_MAX) return false;
  }
  length = v;
  return true;
}

void log_framing_error(const str& value) {
  if (should_log(log_cat_general, 2))
    log_add_message_global(log_cat_general, 2, 0,
                           str::format("Message framing error: bad Content-Length %j",
                                       fmt_str(value.left(40))),
                           empty_str);
}

// The steps shared by both framing functions; a non-null expect asks for the
// "Expect" header as well.
str frame_message(const str& buffer, str* expect, bool& framing_error) {
  static const str content_length_name("Content-Length");
  static const str compact_name("l");
  static const str expect_name("Expect");
  framing_error = false;
  str t = buffer.substr_from(leading_blank_length(buffer));
  int32_t e = header_block_end(t);
  if (e == 0) return str();
  str headers = t.left(e);
  if (expect) *expect = headers.header_value(expect_name, ':', white_space);
  str value = headers.header_value(content_length_name, compact_name, ':', white_space);
  int64_t length = 0;  // a missing (or empty) header means no body
  if (!value.empty() && !parse_content_length(value, length)) {
    log_framing_error(value);
    framing_error = true;
    return str();
  }
  if (t.length() < e + length) return str();
  return t.left(static_cast<int32_t>(e + length));
}

}  // namespace

str hex_encode(const str& bytes, bool upper) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  int32_t n = bytes.length();
  if (n == 0) return str();
  const char* digits = upper ? hex_upper : hex_lower;
  str out;
  out.construct(nullptr, n * 2);
  char* w = out.writable_data();
  for (int32_t i = 0; i < n; ++i) {
    w[2 * i] = digits[p[i] >> 4];
    w[2 * i + 1] = digits[p[i] & 15];
  }
  return out;
}

int hex_digit_value(unsigned char c) {
  unsigned char v = hex_values[c];
  return v == not_hex ? -1 : v;
}

str hex_decode(const str& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  int32_t n = text.length();
  text_buffer out;
  char* w = out.reserve_more(static_cast<size_t>(n / 2));
  int32_t k = 0;
  for (int32_t i = 0; i + 1 < n; i += 2) {
    unsigned char high = hex_values[p[i]];
    unsigned char low = hex_values[p[i + 1]];
    if (high == not_hex || low == not_hex) return str();
    w[k++] = static_cast<char>(high * 16 + low);
  }
  out.commit(static_cast<size_t>(k));
  return out.to_str();
}

str time_hex() {
  uint32_t t = static_cast<uint32_t>(time(nullptr));
  char w[8];
  for (int i = 0; i < 8; ++i) w[i] = hex_lower[(t >> (28 - 4 * i)) & 15];
  return str(w, 8);
}

uint32_t bytes_to_uint_be(const str& bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  uint32_t v = 0;
  for (int32_t i = 0; i < bytes.length(); ++i) v = v * 256 + p[i];
  return v;
}

str uint_to_bytes_be(uint32_t value, int32_t n) {
  if (n <= 0) return str();
  text_buffer out;
  for (int32_t i = n - 1; i >= 0; --i) out.push(static_cast<char>((value >> ((8 * i) % 32)) & 255));
  return out.to_str();
}

str base64_encode(const str& bytes, int32_t groups_per_line) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  int32_t n = bytes.length();
  if (n == 0) return str();
  text_buffer out;
  int64_t groups = (static_cast<int64_t>(n) + 2) / 3;
  int64_t breaks = groups_per_line > 0 ? (groups - 1) / groups_per_line : 1;
  char* w = out.reserve_more(static_cast<size_t>(groups * 4 + breaks * 2 + 2));
  size_t k = 0;
  int32_t in_line = 0;  // groups since the start or the last CR LF
  for (int32_t i = 0; i < n; i += 3) {
    if (in_line == groups_per_line) {
      w[k++] = '\r';
      w[k++] = '\n';
      in_line = 0;
    }
    int32_t r = n - i;
    unsigned b0 = p[i];
    unsigned b1 = r > 1 ? p[i + 1] : 0;
    unsigned b2 = r > 2 ? p[i + 2] : 0;
    w[k++] = base64_alphabet[b0 >> 2];
    w[k++] = base64_alphabet[((b0 & 3) << 4) | (b1 >> 4)];
    w[k++] = r > 1 ? base64_alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    w[k++] = r > 2 ? base64_alphabet[b2 & 63] : '=';
    ++in_line;
  }
  out.commit(k);
  return out.to_str();
}

str base64_decode(const str& text) { return base64_decode_with(text, b64_values); }
str base64url_decode(const str& text) { return base64_decode_with(text, b64url_values); }

bool has_four_numeric_fields(const str& text) {
  for (int32_t f = 0; f < 4; ++f) {
    str field = text.field(f, '.');
    if (field.empty()) return false;
    const char* p = field.data();
    for (int32_t i = 0; i < field.length(); ++i)
      if (p[i] < '0' || p[i] > '9') return false;
  }
  return true;
}

str dotted_quad_text(int32_t a, int32_t b, int32_t c, int32_t d) {
  return str::format("%d.%d.%d.%d", fmt_int(a), fmt_int(b), fmt_int(c), fmt_int(d));
}

str strip_trailing_slash(const str& path) {
  unsigned char last = path.at(path.length() - 1);
  if (!path.empty() && (last == '/' || last == '\\')) return path.left(path.length() - 1);
  return path;
}

std::vector<str> split_str(const str& text, char separator) {
  const char* p = text.data();
  int32_t n = text.length();
  std::vector<str> pieces;
  int32_t count = 1;
  for (int32_t i = 0; i < n; ++i) count += p[i] == separator;
  pieces.reserve(static_cast<size_t>(count));
  int32_t from = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] != separator) continue;
    pieces.push_back(text.substr(from, i - from));
    from = i + 1;
  }
  pieces.push_back(text.substr(from, n - from));
  return pieces;
}

int32_t leading_blank_length(const str& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  int32_t n = text.length();
  int32_t i = 0;
  while (i < n && is_blank_byte(p[i])) ++i;
  return i;
}

int32_t header_block_end(const str& text) {
  const char* p = text.data();
  int32_t n = text.length();
  for (int32_t i = leading_blank_length(text); i + 1 < n; ++i) {
    char c = p[i];
    if (c != '\r' && c != '\n') continue;
    if (c == '\r' && i + 3 < n && p[i + 1] == '\n' && p[i + 2] == '\r' && p[i + 3] == '\n')
      return i + 4;
    if (p[i + 1] == c) return i + 2;
  }
  return 0;
}

str message_headers(const str& text) {
  int32_t e = header_block_end(text);
  if (e == 0) return str();
  int32_t from = leading_blank_length(text);
  return text.substr(from, e - from);
}

str message_body(const str& text) {
  int32_t e = header_block_end(text);
  if (e == 0) return str();
  return text.substr_from(e);
}

str complete_message(const str& buffer, bool& framing_error) {
  return frame_message(buffer, nullptr, framing_error);
}

str complete_message(const str& buffer) {
  bool framing_error;
  return frame_message(buffer, nullptr, framing_error);
}

str complete_message_expect(const str& buffer, str& expect, bool& framing_error) {
  return frame_message(buffer, &expect, framing_error);
}

str complete_message_expect(const str& buffer, str& expect) {
  bool framing_error;
  return frame_message(buffer, &expect, framing_error);
}
