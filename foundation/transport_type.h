// transport_type: the transport of a SIP packet, registration, trunk or call
// leg as a small integer (0 none, 1 UDP, 2 TCP, 3 TLS), and the split of an
// address text "host:port" into its two parts. Plain values and pure
// functions, used by both halves; any thread may call them.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "foundation/str_util.h"

struct transport_type {
  uint32_t value = 0;

  // 1 for "udp", 2 for "tcp", 3 for "tls" in any case, else 0; the whole
  // word must match ("udp " is 0).
  static void parse(transport_type& t, const str& word) {
    if (word.equals_nocase_cstring("udp")) t.value = 1;
    else if (word.equals_nocase_cstring("tcp")) t.value = 2;
    else if (word.equals_nocase_cstring("tls")) t.value = 3;
    else t.value = 0;
  }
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
  bool operator==(const transport_type& other) const { return value == other.value; }
};

// The host of "host:port" or "[v6]:port", trimmed; a text without a
// separating colon comes back unchanged. IPv6 literals need their brackets:
// an unbracketed one is cut at its first colon.
inline str address_host(const str& text) { return hostport_host(text); }
// The text after the first colon outside brackets, trimmed; empty without one.
inline str address_port(const str& text) { return hostport_port(text); }
