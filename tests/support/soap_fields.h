// Reading a bus message back in tests: its kind and its inner fields as
// (tag, text) pairs in order, so a test compares whole messages in one go.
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

inline std::string soap_text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

inline soap_field_list soap_fields(const str& payload) {
  soap_field_list out;
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) out.emplace_back(tag, soap_text(value));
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
  if (soap_next_tlv(rest, out.kind, payload)) out.fields = soap_fields(payload);
  return out;
}
