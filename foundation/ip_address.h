// IP addresses and endpoints.
//
// An address is a str of raw bytes in network order: 4 bytes for IPv4, 16 for
// IPv6, empty for none; the family is told by the length alone. An
// ip_endpoint is such an address with a port in host order. Both are plain
// values owned by whoever holds them (a copy shares the address buffer like
// every str copy). Everything here is a pure function of its arguments: no
// state, no locks, no system calls, so any thread may call it.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "foundation/str.h"

struct transport_type;

struct ip_endpoint {
  str address;   // binary address, or empty
  int32_t port;  // host order; 0 means none

  ip_endpoint() : port(0) {}
  ip_endpoint(const str& a, int p) : address(a), port(p) {}
  ip_endpoint(const ip_endpoint& other) = default;
  ip_endpoint& operator=(const ip_endpoint& other) = default;

  void assign(const ip_endpoint& other) { *this = other; }
  void clear();
  bool empty() const { return address.empty() || port == 0; }
  // True when the ports or the address bytes (length included) differ.
  bool operator!=(const ip_endpoint& other) const;

  // "a.b.c.d:port" or "[v6]:port"; an empty address gives 0.0.0.0.
  str to_string() const;
  // Zeroed socket addresses with family, port and address bytes filled in.
  sockaddr_in to_sockaddr_in() const;
  sockaddr_in6 to_sockaddr_in6() const;
};

// "udp:a.b.c.d:port" or "tls:[v6]:port"; the name is empty for an unknown transport.
str transport_endpoint_to_string(const transport_type& transport, const ip_endpoint& endpoint);

// Text in square brackets is read without them. Text with a ":" before any
// "." is IPv6: 16 bytes when it is a valid literal (as inet_pton reads it),
// otherwise the empty address. Any other text gives 4 bytes without a check
// (bad text reads as 0.0.0.0); callers that need a valid IPv4 literal test
// it first with is_dotted_quad or is_host_name.
str parse_ip_adr(const str& text);

// Dotted quad for 4 bytes, compressed lower-case IPv6 for 16 (in square
// brackets when asked), 0.0.0.0 for any other length.
str ip_adr_to_string(const str& address, bool brackets = false);

// Colon-separated groups of up to four hex digits without leading zeros, with
// no "::" compression; a last odd byte pairs with 0.
str ipv6_groups_text(const str& bytes);

bool is_dotted_quad(const str& text);
// True for anything that is not an IPv4 or IPv6 literal.
bool is_host_name(const str& text);
// 10/8, 192.168/16, 172.16/12, 169.254/16, 0.0.0.0 and 255.255.255.255.
bool is_private_ip(const str& address);
// 0.0.0.0 or :: (4 or 16 zero bytes); false for any other length.
bool is_any_address(const str& address);
// 255.255.255.255.
bool is_ipv4_broadcast(const str& address);
// Whether one of the text's lines (CR, LF or CR LF endings) equals line.
bool has_line(const str& text, const str& line);
