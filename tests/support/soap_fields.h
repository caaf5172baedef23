// Reading internal messages back in tests: the kind and the inner fields of
// one message as (tag, text) pairs in order, and a builder of payloads from
// such pairs, so a test states the expected message as a list.
//
// Header-only, for the tests alone.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bus/soap_message.h"
#include "foundation/str.h"

using soap_field_list = std::vector<std::pair<int32_t, std::string>>;

struct soap_fields {
  int32_t kind = -1;  // -1 for an empty message
  soap_field_list fields;
  bool more = false;  // a second outer field followed

  // The values of a tag, in order.
  std::vector<std::string> all(int32_t tag) const {
    std::vector<std::string> out;
    for (const auto& [t, v] : fields)
      if (t == tag) out.push_back(v);
    return out;
  }
};

inline soap_fields read_soap(const str& message) {
  soap_fields out;
  str rest = message;
  int32_t kind;
  str payload;
  if (!soap_next_tlv(rest, kind, payload)) return out;
  out.kind = kind;
  out.more = !rest.empty();
  int32_t tag;
  str value;
  while (soap_next_tlv(payload, tag, value))
    out.fields.emplace_back(tag, std::string(value.data(), static_cast<size_t>(value.length())));
  return out;
}

// The payload of a message made of these fields.
inline str soap_payload(const soap_field_list& fields) {
  str out;
  for (const auto& [tag, value] : fields)
    out += soap_tlv(tag, str(value.data(), static_cast<int32_t>(value.size())));
  return out;
}

// Payloads that no handler may crash on: truncated headers, lengths past the
// end, repeated and unknown tags, binary noise.
inline std::vector<str> garbage_payloads() {
  std::vector<std::string> raw = {
      std::string(),
      std::string("\x13", 1),
      std::string("\x13\x00", 2),
      std::string("\x13\x00\x00", 3),
      std::string("\x13\x00\x00\x05" "ab", 6),
      std::string("\x13\xff\xff\xff", 4),
      std::string("\x00\x00\x00\x00\x00\x00\x00\x00", 8),
      std::string("\x04\x00\x00\x03" "abc" "\x65\x00\x00\x03" "-99" "\x32\x00\x00\x01" "x", 21),
      std::string("\x1a\x00\x00\x02" "4x" "\x24\x00\x00\x02" "-1" "\x92\x00\x00\x01" "\xff", 19),
      std::string(300, '\xff'),
      std::string(64, '\x00'),
  };
  std::vector<str> out;
  for (const std::string& r : raw) out.push_back(str(r.data(), static_cast<int32_t>(r.size())));
  // Every tag once with a non-numeric value.
  str all;
  for (int32_t tag = 0; tag < 256; ++tag) all += soap_tlv(tag, str("\x01zz", 3));
  out.push_back(all);
  // Every tag once with a huge number.
  str big;
  for (int32_t tag = 0; tag < 256; ++tag) big += soap_tlv(tag, str("99999999999999999999"));
  out.push_back(big);
  return out;
}
