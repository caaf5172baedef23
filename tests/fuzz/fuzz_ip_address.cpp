// Address readers and writers on arbitrary text: no crash, the IPv4 reading
// matches the str field rules it is built on, IPv6 text is an address exactly
// when inet_pton takes it, and every address read comes back unchanged
// through its own text.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/ip_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  str text(data, static_cast<int32_t>(size));
  str address = parse_ip_adr(text);
  if (address.length() != 4 && address.length() != 16 && !address.empty()) abort();

  str inner = text;
  if (inner.length() > 2 && inner.at(0) == '[' && inner.at(inner.length() - 1) == ']')
    inner = inner.substr(1, inner.length() - 2);
  int32_t colon = inner.find_char(':'), dot = inner.find_char('.');
  bool ipv6 = colon >= 0 && (dot < 0 || colon < dot);
  if (ipv6) {
    if (address.length() == 4) abort();
    if (!memchr(inner.data(), 0, static_cast<size_t>(inner.length()))) {
      std::string bare(inner.data(), static_cast<size_t>(inner.length()));
      unsigned char peer[16];
      bool valid = inet_pton(AF_INET6, bare.c_str(), peer) == 1;
      if (valid != !address.empty()) abort();
      if (valid && memcmp(peer, address.data(), 16) != 0) abort();
    }
  } else {
    if (address.length() != 4) abort();
    for (int i = 0; i < 4; i++)
      if (address.at(i) != (inner.field(i, '.').to_int() & 0xff)) abort();
  }

  if (address.length() == 4 || address.length() == 16) {
    str printed = ip_adr_to_string(address, true);
    if (parse_ip_adr(printed) != address) abort();
    if (is_host_name(printed)) abort();
    if (address.length() == 4 && !is_dotted_quad(printed)) abort();
  }
  (void)is_dotted_quad(text);
  (void)is_host_name(text);
  (void)is_private_ip(text);
  (void)ipv6_groups_text(text);
  (void)has_line(text, text.left(3));
  ip_endpoint e(address, static_cast<int>(size));
  (void)e.to_string();
  (void)e.to_sockaddr_in();
  (void)e.to_sockaddr_in6();
  return 0;
}
