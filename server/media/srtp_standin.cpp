// Stand-in of the SRTP packet operations until they exist: no cipher, and
// a tag of zero bytes of the context's tag length that every check accepts
// only as such.
#include "server/media/srtp.h"

void srtp_context::rtp_iv(uint32_t) {}
void srtp_context::rtp_iv2(uint32_t) {}
str srtp_context::protect_rtp(const str& payload, uint32_t index) {
  roc = index >> 16;
  return payload;
}
str srtp_context::crypt_rtp(const str& payload, const str&) { return payload; }
str srtp_context::rtp_tag(const str&) { return str::str_repeat('\0', tag_length); }
str srtp_context::rtp_tag2(const str&) { return str::str_repeat('\0', tag_length); }
bool srtp_context::check_rtp_tag(const str&, const str& tag, int) { return tag == str::str_repeat('\0', tag_length); }
bool srtp_context::check_rtp_tag2(const str&, const str& tag, int) { return tag == str::str_repeat('\0', tag_length); }
