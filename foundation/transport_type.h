// transport_type: the transport of a SIP packet, registration, trunk or call
// leg as a small integer (0 none, 1 UDP, 2 TCP, 3 TLS). A plain value; any
// thread may use it.
//
// Thin version: only the name lookup that the address helpers need; the SIP
// transport code adds parsing when it arrives.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct transport_type {
  uint32_t value = 0;

  // "udp", "tcp", "tls", or the empty text for any other value.
  static str name(const transport_type& t) {
    switch (t.value) {
      case 1: return str("udp");
      case 2: return str("tcp");
      case 3: return str("tls");
      default: return str();
    }
  }
  static bool is_set(const transport_type& t) { return t.value != 0; }
};
