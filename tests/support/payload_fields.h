// Reading internal messages in tests, by value: the outer kind and the inner fields of
// a message, in order, as (tag, value) pairs.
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

inline std::string raw_text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

inline soap_field_list payload_fields(const str& payload) {
  soap_field_list out;
  str rest = payload, value;
  int32_t tag = 0;
  while (soap_next_tlv(rest, tag, value)) out.emplace_back(tag, raw_text(value));
  return out;
}

// The kind of a one-field message and its payload; kind -1 for an empty one.
inline std::pair<int32_t, str> soap_outer(const str& message) {
  str rest = message, value;
  int32_t tag = -1;
  if (!soap_next_tlv(rest, tag, value)) return {-1, str()};
  return {tag, value};
}

inline std::vector<int32_t> soap_tags(const soap_field_list& fields) {
  std::vector<int32_t> out;
  for (const auto& f : fields) out.push_back(f.first);
  return out;
}

// The kind of a one-field message and its inner fields; kind -1 when the
// message is empty.
struct soap_parsed {
  int32_t kind = -1;
  soap_field_list fields;
};

inline soap_parsed soap_parse(const str& message) {
  soap_parsed out;
  str rest = message;
  str payload;
  if (soap_next_tlv(rest, out.kind, payload)) out.fields = payload_fields(payload);
  return out;
}
