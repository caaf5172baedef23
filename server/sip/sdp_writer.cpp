// Writing a session description as SDP text, and comparing descriptions by
// their text without keys. The address family after "IN" is left as the
// placeholder "{x-pre-ipv}": only the sending side knows from which local
// address the packet leaves.
#include <cstring>

#include "server/sip/sdp.h"

namespace {

const str line_version("v=0\r\n");
const str origin_prefix("o=");
const str origin_network(" IN {x-pre-ipv} ");
const str session_name_prefix("s=");
const str connection_prefix("c=IN {x-pre-ipv} ");
const str bandwidth_prefix("b=");
const str time_prefix("t=");
const str media_prefix("m=");
const str no_format(" 0");

// True when the line's first ":"-field (leading colons skipped) is "a=crypto".
bool is_crypto_line(const str& line) {
  const char* d = line.data();
  const int32_t n = line.length();
  int32_t i = 0;
  while (i < n && d[i] == ':') i++;
  int32_t j = i;
  while (j < n && d[j] != ':' && d[j] != '\r' && d[j] != '\n') j++;
  return sdp_crypto_field.equals_bytes(d + i, j - i);
}

bool has_crypto_line(const sdp_media& m) {
  for (const str& line : m.attributes)
    if (is_crypto_line(line)) return true;
  return false;
}

// "RTP/SAVP" only goes out with its keys; without them the peer would expect
// SRTP it cannot decrypt, so plain RTP is announced instead.
const str& written_transport(const sdp_media& m, bool include_crypto) {
  if (m.transport != sdp_transport_avp && m.transport != sdp_transport_savp) return m.transport;
  if (include_crypto && has_crypto_line(m)) return m.transport;
  return sdp_transport_avp;
}

void append_line(str& out, const str& line) {
  out += line;
  out += crlf;
}

void write_media(str& out, const sdp_media& m, bool include_crypto) {
  out += media_prefix;
  out += m.media_type;
  out += blank;
  out += m.port;
  out += blank;
  out += written_transport(m, include_crypto);
  if (m.formats.empty()) out += no_format;
  for (const str& f : m.formats) {
    out += blank;
    out += f;
  }
  out += crlf;
  for (const str& line : m.attributes)
    if (include_crypto || !is_crypto_line(line)) append_line(out, line);
}

// Bytes the text will need at most, so the output grows once.
int32_t size_estimate(const sdp& d) {
  int64_t n = 128 + d.origin_user.length() + d.session_id.length() + d.session_version.length() +
              d.origin_address.length() + d.session_name.length() + d.connection.length() +
              d.bandwidth.length() + d.time.length();
  for (const str& line : d.attributes) n += line.length() + 2;
  for (const sdp_media& m : d.media) {
    n += 16 + m.media_type.length() + m.port.length() + m.transport.length();
    for (const str& f : m.formats) n += f.length() + 1;
    for (const str& line : m.attributes) n += line.length() + 2;
  }
  return n > 0x7fff0000 ? 0x7fff0000 : static_cast<int32_t>(n);
}

}  // namespace

str sdp::to_string(bool include_crypto) const {
  str out;
  out.reserve(size_estimate(*this));
  out += line_version;
  out += origin_prefix;
  out += origin_user;
  out += blank;
  out += session_id;
  out += blank;
  out += session_version;
  out += origin_network;
  append_line(out, origin_address);
  out += session_name_prefix;
  append_line(out, session_name);
  out += connection_prefix;
  append_line(out, connection);
  if (!bandwidth.empty()) {
    out += bandwidth_prefix;
    append_line(out, bandwidth);
  }
  out += time_prefix;
  append_line(out, time);
  for (const str& line : attributes) append_line(out, line);
  for (const sdp_media& m : media) write_media(out, m, include_crypto);
  return out;
}

bool sdp::operator==(const sdp& other) const { return to_string(false) == other.to_string(false); }
