#include "foundation/escape.h"

#include <array>

#include "foundation/text_buffer.h"
#include "foundation/utf8.h"

namespace {

const char hex_lower[] = "0123456789abcdef";

// What json_escape does with each byte.
enum json_action : unsigned char {
  json_copy = 0,
  json_short = 1,    // backslash and a letter
  json_unicode = 2,  // \u00XX
  json_high = 3,     // 128 and above: a UTF-8 sequence or a stray byte
};

constexpr std::array<unsigned char, 256> make_json_actions() {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) {
    if (b < 32)
      t[b] = json_unicode;
    else if (b >= 128)
      t[b] = json_high;
    else
      t[b] = json_copy;
  }
  t['"'] = t['\\'] = t[8] = t[12] = t[10] = t[13] = t[9] = json_short;
  return t;
}
constexpr std::array<unsigned char, 256> json_actions = make_json_actions();

constexpr std::array<char, 256> make_json_letters() {
  std::array<char, 256> t{};
  t['"'] = '"';
  t['\\'] = '\\';
  t[8] = 'b';
  t[12] = 'f';
  t[10] = 'n';
  t[13] = 'r';
  t[9] = 't';
  return t;
}
constexpr std::array<char, 256> json_letters = make_json_letters();

constexpr std::array<bool, 256> make_xml_specials() {
  std::array<bool, 256> t{};
  t['\''] = t['"'] = t['&'] = t['<'] = t['>'] = true;
  return t;
}
constexpr std::array<bool, 256> xml_specials = make_xml_specials();

void put_unicode_escape(unsigned char b, text_buffer& out) {
  char* w = out.reserve_more(6);
  w[0] = '\\';
  w[1] = 'u';
  w[2] = '0';
  w[3] = '0';
  w[4] = hex_lower[b >> 4];
  w[5] = hex_lower[b & 15];
  out.commit(6);
}

// Whether json_escape leaves the text as it is.
bool json_plain(const unsigned char* p, int32_t n) {
  for (int32_t i = 0; i < n;) {
    unsigned char a = json_actions[p[i]];
    if (a == json_copy) {
      ++i;
    } else if (a == json_high) {
      int k = utf8_sequence_length(p + i, n - i);
      if (k == 0) return false;
      i += k;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void xml_escape_append(const str& text, text_buffer& out) {
  const char* p = text.data();
  int32_t n = text.length();
  int32_t run = 0;  // start of the pending run of plain bytes
  for (int32_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(p[i]);
    if (!xml_specials[b]) continue;
    out.append(p + run, static_cast<size_t>(i - run));
    run = i + 1;
    switch (b) {
      case '\'': out.append("&apos;", 6); break;
      case '"': out.append("&quot;", 6); break;
      case '&': out.append("&amp;", 5); break;
      case '<': out.append("&lt;", 4); break;
      default: out.append("&gt;", 4); break;
    }
  }
  out.append(p + run, static_cast<size_t>(n - run));
}

str xml_escape(const str& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  int32_t n = text.length();
  int32_t i = 0;
  while (i < n && !xml_specials[p[i]]) ++i;
  if (i == n) return text;
  text_buffer out;
  xml_escape_append(text, out);
  return out.to_str();
}

void json_escape_append(const str& text, text_buffer& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  int32_t n = text.length();
  int32_t run = 0;
  int32_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    unsigned char a = json_actions[b];
    if (a == json_copy) {
      ++i;
      continue;
    }
    if (a == json_high) {
      int k = utf8_sequence_length(p + i, n - i);
      if (k) {
        i += k;
        continue;
      }
    }
    out.append(p + run, static_cast<size_t>(i - run));
    if (a == json_short) {
      char* w = out.reserve_more(2);
      w[0] = '\\';
      w[1] = json_letters[b];
      out.commit(2);
    } else {
      put_unicode_escape(b, out);
    }
    run = ++i;
  }
  out.append(p + run, static_cast<size_t>(n - run));
}

str json_escape(const str& text) {
  if (json_plain(reinterpret_cast<const unsigned char*>(text.data()), text.length())) return text;
  text_buffer out;
  json_escape_append(text, out);
  return out.to_str();
}

str json_escape_latin1(const str& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  int32_t n = text.length();
  text_buffer out;
  for (int32_t i = 0; i < n; ++i) {
    unsigned char b = p[i];
    if (json_actions[b] == json_short) {
      char* w = out.reserve_more(2);
      w[0] = '\\';
      w[1] = json_letters[b];
      out.commit(2);
    } else if (b >= 32 && b < 127) {
      out.push(static_cast<char>(b));
    } else {
      put_unicode_escape(b, out);
    }
  }
  return out.to_str();
}
