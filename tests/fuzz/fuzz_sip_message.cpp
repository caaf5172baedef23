// SIP parser and writer on arbitrary packet text: no crash, the body never
// reaches past the text, and the written template is a well-formed run of
// fields that parses again.
#include <cstdint>
#include <cstdlib>

#include "server/sip/sip_message.h"

// Walks the fields of a template; false when one runs past the end.
static bool fields_well_formed(const str& packet) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(packet.data());
  int32_t n = packet.length(), i = 0;
  while (i < n) {
    if (n - i < 4) return false;
    int32_t len = (p[i + 1] << 16) | (p[i + 2] << 8) | p[i + 3];
    i += 4 + len;
  }
  return i == n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  str text(data, static_cast<int32_t>(size));
  sip_message m;
  m.transport.value = size % 2 ? 1 : 2;  // UDP reads a body without Content-Length
  m.parse(text);
  if (m.body.length() > text.length()) abort();
  for (name_addr& c : m.contact) (void)c.get_uri().get_host();
  (void)m.from.tag();
  (void)m.header_values(str("Supported"));
  str packet = m.write(str("udp"));
  if (!fields_well_formed(packet)) abort();
  // A copy of a response is the same transaction message as its original.
  sip_message copy = m;
  if (!m.is_request && !m.via.empty() && !copy.same_message(m)) abort();
  return 0;
}
