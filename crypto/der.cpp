#include "crypto/der.h"

namespace {

// Header size of the element at p[0..n), its content length in `length`; 0
// when the header is not DER or the content does not fit into n.
int32_t read_header(const unsigned char* p, int32_t n, int32_t& length) {
  if (n < 2) return 0;
  if ((p[0] & 0x1F) == 0x1F) return 0;  // high-tag-number form
  const unsigned first = p[1];
  if (first < 0x80) {
    if (static_cast<int32_t>(first) > n - 2) return 0;
    length = static_cast<int32_t>(first);
    return 2;
  }
  const int32_t count = static_cast<int32_t>(first & 0x7F);
  // count 0 is the indefinite form; five or more bytes cannot describe a
  // length that fits in a str.
  if (count == 0 || count > 4 || n - 2 < count) return 0;
  if (p[2] == 0) return 0;  // leading zero length byte: not minimal
  uint32_t value = 0;
  for (int32_t i = 0; i < count; i++) value = (value << 8) | p[2 + i];
  if (value < 0x80) return 0;  // the short form would have done
  const int32_t header = 2 + count;
  if (value > static_cast<uint32_t>(n - header)) return 0;
  length = static_cast<int32_t>(value);
  return header;
}

bool tags_match(uint32_t found, uint32_t expected) {
  return found == expected || (der_is_string_tag(found) && der_is_string_tag(expected));
}

// Drops the zero bytes in front of the next element; false when fewer than
// two bytes remain after them.
bool skip_zero_bytes(str& buffer) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer.data());
  const int32_t n = buffer.length();
  int32_t i = 0;
  while (i < n && p[i] == 0) i++;
  if (i > 0) buffer = buffer.substr_from(i);
  return n - i >= 2;
}

// Takes the element at the start of the buffer, whose tag was accepted;
// false (buffer emptied) when it is not well-formed.
bool take_element(str& buffer, str& content) {
  int32_t length = 0;
  const int32_t header =
      read_header(reinterpret_cast<const unsigned char*>(buffer.data()), buffer.length(), length);
  if (header == 0) {
    buffer.clear();
    return false;
  }
  content = buffer.substr(header, length);
  buffer = buffer.substr_from(header + length);
  return true;
}

}  // namespace

bool der_is_string_tag(uint32_t tag) {
  return tag == der_utf8_string || tag == der_printable_string || tag == der_utc_time ||
         tag == der_generalized_time;
}

str der_take(str& buffer, uint32_t expected_tag) {
  str content;
  if (!skip_zero_bytes(buffer)) return content;
  if (!tags_match(buffer.at(0), expected_tag)) return content;
  take_element(buffer, content);
  return content;
}

void der_next(str& buffer, uint32_t& tag, str& content) {
  tag = 0;
  content.clear();
  if (!skip_zero_bytes(buffer)) return;
  const uint32_t found = buffer.at(0);
  if (take_element(buffer, content)) tag = found;
}

int32_t der_element_size(const str& buffer) {
  int32_t length = 0;
  const int32_t header =
      read_header(reinterpret_cast<const unsigned char*>(buffer.data()), buffer.length(), length);
  return header == 0 ? 0 : header + length;
}
