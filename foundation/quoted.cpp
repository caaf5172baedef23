#include "foundation/quoted.h"

#include "foundation/text_buffer.h"

const char_class token_chars(
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-.!%*_+`'~");

namespace {

bool is_trim_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }


char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equals_nocase_at(const str& text, int32_t from, int32_t to, const str& name) {
  if (to - from != name.length()) return false;
  const char* p = text.data() + from;
  const char* q = name.data();
  for (int32_t i = 0; i < name.length(); ++i)
    if (ascii_lower(p[i]) != ascii_lower(q[i])) return false;
  return true;
}

// Narrows from..to to leave out blanks, tabs, CR and LF at both ends.
void trim_range(const str& text, int32_t& from, int32_t& to) {
  const char* p = text.data();
  while (from < to && is_trim_byte(p[from])) ++from;
  while (to > from && is_trim_byte(p[to - 1])) --to;
}

str trimmed_part(const str& text, int32_t from, int32_t to) {
  trim_range(text, from, to);
  return text.substr(from, to - from);
}

str quote_with(const str& text, bool escape_controls) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  int32_t n = text.length();
  text_buffer out;
  out.reserve_more(static_cast<size_t>(n) + 2);
  out.push('"');
  for (int32_t i = 0; i < n; ++i) {
    unsigned char b = p[i];
    if (b == '\\' || b == '"' || (escape_controls && (b < 32 || b > 126))) out.push('\\');
    out.push(static_cast<char>(b));
  }
  out.push('"');
  return out.to_str();
}

}  // namespace

str quote_string(const str& text) { return quote_with(text, true); }
str quote_plain(const str& text) { return quote_with(text, false); }

str unquote(const str& text) {
  const char* p = text.data();
  int32_t n = text.length();
  // Find the closing quote first; most values hold no escaped quote and come
  // back as a part of the text.
  int32_t i = 1;
  bool escaped_quote = false;
  for (; i < n; ++i) {
    if (p[i] == '\\' && i + 1 < n && p[i + 1] == '"') {
      escaped_quote = true;
      ++i;
    } else if (p[i] == '"') {
      break;
    }
  }
  if (!escaped_quote) return text.substr(1, i - 1);
  text_buffer out;
  for (int32_t k = 1; k < i; ++k) {
    if (p[k] == '\\' && k + 1 < i && p[k + 1] == '"') ++k;
    out.push(p[k]);
  }
  return out.to_str();
}

bool is_token(const str& text) {
  const char* p = text.data();
  for (int32_t i = 0; i < text.length(); ++i)
    if (!token_chars.contains(p[i])) return false;
  return true;
}

void quote_state_step(quote_state& state, char c) {
  switch (state) {
    case quote_state::outside:
      if (c == '"')
        state = quote_state::inside;
      else if (c == '\\')
        state = quote_state::escape_outside;
      break;
    case quote_state::escape_outside:
      state = quote_state::outside;
      break;
    case quote_state::inside:
      if (c == '\\')
        state = quote_state::escape_inside;
      else if (c == '"')
        state = quote_state::outside;
      break;
    case quote_state::escape_inside:
      state = quote_state::inside;
      break;
  }
}

str get_list_parameter(const str& list, const str& name, char separator) {
  const char* p = list.data();
  int32_t n = list.length();
  quote_state state = quote_state::outside;
  int32_t element = 0;   // start of the current element
  int32_t value = 0;     // start of the value after the last "="
  int32_t name_from = 0;  // trimmed name of the last "=", empty at first
  int32_t name_to = 0;
  for (int32_t i = 0; i <= n; ++i) {
    char c = i < n ? p[i] : separator;
    quote_state_step(state, c);
    if (state != quote_state::outside) continue;
    if (c == '=') {
      name_from = element;
      name_to = i;
      trim_range(list, name_from, name_to);
      value = i + 1;
    } else if (c == separator) {
      if (equals_nocase_at(list, name_from, name_to, name)) {
        str result = trimmed_part(list, value, i);
        if (result.at(0) == '"') return unquote(result);
        return result;
      }
      element = i + 1;
    }
  }
  return str();
}

str get_list_element(const str& list, uint32_t index, char separator) {
  const char* p = list.data();
  int32_t n = list.length();
  quote_state state = quote_state::outside;
  int32_t element = 0;
  uint32_t passed = 0;  // separators passed so far
  for (int32_t i = 0; i <= n; ++i) {
    char c = i < n ? p[i] : separator;
    quote_state_step(state, c);
    if (state != quote_state::outside || c != separator) continue;
    if (passed == index) return trimmed_part(list, element, i);
    ++passed;
    element = i + 1;
  }
  return str();
}
