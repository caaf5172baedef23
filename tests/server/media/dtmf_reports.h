// The keys call legs reported up to the call control (kind 15), read from
// what was posted up.
//
// Header-only, for the media tests alone; the test's thread.
#pragma once

#include <cstdint>
#include <string>

#include "bus/call_event_tags.h"
#include "tests/support/payload_fields.h"
#include "tests/support/posted_messages.h"

// The characters the leg at port reported, in order.
inline std::string dtmf_keys_reported(int32_t port) {
  std::string out;
  for (const str& m : posted_up) {
    auto [kind, payload] = soap_outer(m);
    if (kind != soap_kind::dtmf) continue;
    std::string leg, key;
    for (const auto& [tag, value] : payload_fields(payload)) {
      if (tag == soap_tag::call_id) leg = value;
      if (tag == soap_tag::dtmf) key = value;
    }
    if (leg == std::to_string(port)) out += key;
  }
  return out;
}
