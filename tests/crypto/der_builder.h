// Small DER writer for building certificates, names and keys by hand in the
// X.509, certificate and key tests.
#pragma once

#include <string>
#include <vector>

namespace der_builder {

inline std::string tlv(unsigned tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<char>(n));
  } else {
    std::string length;
    for (size_t v = n; v > 0; v >>= 8) length.insert(length.begin(), static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(0x80 | length.size()));
    out += length;
  }
  return out + content;
}

inline std::string seq(const std::vector<std::string>& items) {
  std::string content;
  for (const std::string& item : items) content += item;
  return tlv(0x30, content);
}

inline std::string set(const std::vector<std::string>& items) {
  std::string content;
  for (const std::string& item : items) content += item;
  return tlv(0x31, content);
}

const std::string oid_cn("\x06\x03\x55\x04\x03", 5);
const std::string oid_ou("\x06\x03\x55\x04\x0b", 5);
const std::string oid_o("\x06\x03\x55\x04\x0a", 5);

// One AttributeTypeAndValue in its own RDN SET.
inline std::string rdn(const std::string& oid, unsigned string_tag, const std::string& value) {
  return set({seq({oid, tlv(string_tag, value)})});
}

}  // namespace der_builder
