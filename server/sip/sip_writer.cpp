// The SIP message writer: a sip_message into the packet template that the
// control side's transmitter completes. Each field is a tag byte, the
// payload length in three bytes (most significant first) and the payload.
// Header lines that may hold address placeholders get tag 61 so the
// transmitter fills them; the Content-Length header is left to it (tag 60),
// as only it knows the length of the filled body.
#include <cstring>

#include "bus/setting_numbers.h"
#include "bus/soap_message.h"
#include "foundation/str_util.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/server_settings.h"
#include "server/sip/sip_message.h"

namespace {

enum field_tag : uint8_t {
  tag_body = 15,
  tag_start_line = 54,
  tag_plain_header = 59,
  tag_length_name = 60,
  tag_filled_header = 61,
  tag_cseq_method = 88,
};

void add_field(str& out, uint8_t tag, const str& payload) { soap_append_tlv(out, tag, payload); }

// One header line "name: value\r\n" as a field, written straight into out:
// a message has a dozen of these, and a temporary line for each costs more
// than the rest of the writer.
void add_header_field(str& out, uint8_t tag, const char* name, int32_t name_length, const str& value) {
  const int32_t n = name_length + 2 + value.length() + 2;
  const unsigned char head[4] = {tag, static_cast<unsigned char>((n >> 16) & 0xff),
                                 static_cast<unsigned char>((n >> 8) & 0xff), static_cast<unsigned char>(n & 0xff)};
  out.append_bytes(head, 4);
  out.append_bytes(name, name_length);
  out.append_bytes(": ", 2);
  out.append_bytes(value.data(), value.length());
  out.append_bytes("\r\n", 2);
}

void add_header_field(str& out, uint8_t tag, const char* name, const str& value) {
  add_header_field(out, tag, name, static_cast<int32_t>(strlen(name)), value);
}

// Composing parses the name-addr at most once and stores nothing else, so
// the message's own value is used rather than a copy of it.
str name_addr_text(name_addr& n) { return n.compose(); }

bool has_bundle_line(const str& text) {
  return has_line(text, str("a=group:BUNDLE 0 1")) ||
         has_line(text, str("a=group:BUNDLE audio video"));
}

// Session descriptions become text: the leg's stored text when it passes
// descriptions through, else the written description.
void prepare_bodies(sip_message& m, const str& transport_word) {
  bool crypto = !m.is_request || transport_word.equals_cstring("tls");
  call_port* leg = call_port_at(m.port);
  for (sip_body& part : m.bodies) {
    for (const sdp& description : part.sdps) {
      str written;
      if (leg) leg->video_payload_types = sdp_video_formats(leg->media_sdp_text);
      if (leg && (leg->proxy_mode || has_bundle_line(leg->media_sdp_text)))
        written = leg->media_sdp_text;
      else
        written = description.to_string(crypto);
      part.texts.push_back(written);
      part.content_type = str("application/sdp");
    }
    part.sdps.clear();
  }
}

bool boundary_is_free(const sip_message& m, const str& candidate) {
  for (const sip_body& part : m.bodies)
    for (const str& t : part.texts)
      if (t.find(candidate) >= 0) return false;
  return true;
}

// Each line of the text followed by CR LF, lines read as the parser reads them.
void append_lines(str& out, const str& text) {
  const char* p = text.data();
  int32_t n = text.length(), i = 0;
  while (i < n) {
    int32_t start = i;
    while (i < n && p[i] != '\r' && p[i] != '\n') i++;
    out.append_bytes(p + start, i - start);
    out.append_cstring("\r\n");
    if (i < n) {
      char first = p[i++];
      if (i < n && (p[i] == '\r' || p[i] == '\n') && p[i] != first) i++;
    }
  }
}

str multipart_body(sip_message& m) {
  if (m.boundary.empty()) {
    do m.boundary = str("b-") + random_id(26);
    while (!boundary_is_free(m, m.boundary));
  }
  str out;
  for (const sip_body& part : m.bodies) {
    out.append_cstring("--");
    out += m.boundary;
    out.append_cstring("\r\n");
    if (!part.disposition.empty()) {
      out.append_cstring("Content-Disposition: ");
      out += part.disposition;
      out.append_cstring("\r\n");
    }
    if (!part.content_id.empty()) {
      out.append_cstring("Content-ID: ");
      out += part.content_id;
      out.append_cstring("\r\n");
    }
    for (const str& t : part.texts) {
      out.append_cstring("Content-Type: ");
      out += part.content_type;
      out.append_cstring("\r\n\r\n");
      append_lines(out, t);
      out.append_cstring("\r\n");
    }
  }
  out.append_cstring("--");
  out += m.boundary;
  out.append_cstring("--\r\n");
  return out;
}

void add_body_fields(str& out, sip_message& m, bool compact) {
  str type, text;
  if (m.bodies.size() >= 2) {
    add_field(out, tag_plain_header, str("MIME-Version: 1.0\r\n"));
    text = multipart_body(m);
    type = str("multipart/mixed; boundary=") + m.boundary;
  } else if (!m.bodies.empty() && !m.bodies[0].texts.empty()) {
    type = m.bodies[0].content_type;
    text = m.bodies[0].texts[0];
  }
  if (!type.empty()) add_header_field(out, tag_plain_header, compact ? "c" : "Content-Type", type);
  add_field(out, tag_length_name, str(compact ? "l" : "Content-Length"));
  add_field(out, tag_body, text);
}

void add_name_addrs(str& out, const char* name, std::vector<name_addr>& list) {
  for (name_addr& n : list) add_header_field(out, tag_filled_header, name, name_addr_text(n));
}

}  // namespace

std::set<int32_t> sdp_video_formats(const str& sdp_text) {
  std::set<int32_t> formats;
  int32_t n = sdp_text.length(), i = 0;
  while (i <= n) {
    int32_t lf = sdp_text.substr_from(i).find_char('\n');
    int32_t end = lf < 0 ? n : i + lf;
    str piece = sdp_text.substr(i, end - i);
    i = end + 1;
    if (!piece.left(2).equals_cstring("m=")) continue;
    str words = piece.substr_from(2);
    std::vector<str> list;
    int32_t start = 0;
    for (int32_t k = 0; k <= words.length(); k++) {
      if (k < words.length() && words.at(k) != ' ') continue;
      list.push_back(words.substr(start, k - start));
      start = k + 1;
    }
    if (list.size() < 4 || !list[0].equals_cstring("video")) continue;
    for (size_t w = 3; w < list.size(); w++) {
      str digits = list[w].trim_left_char(' ');
      int32_t value = 0, d = 0;
      while (d < digits.length() && digits.at(d) >= '0' && digits.at(d) <= '9' && value < 100000000)
        value = value * 10 + (digits.at(d++) - '0');
      formats.insert(value);
    }
  }
  return formats;
}

str sip_verbatim_field(const str& text) {
  str out;
  add_field(out, tag_plain_header, text);
  return out;
}

str sip_message::write(const str& transport_word) {
  bool compact = srv_read_registry(reg_short_header).equals_nocase_cstring("true");
  str out;
  // Room for the whole template at once: growing through the size classes
  // would copy it several times.
  out.reserve(text.length() + 512);
  str start;
  if (is_request) {
    start = method + str(" ") + request_uri.to_string() + str(" SIP/2.0\r\n");
  } else {
    start = str("SIP/2.0 ") + str::str_int(status) + str(" ") + reason + str("\r\n");
  }
  add_field(out, tag_start_line, start);
  for (const str& v : via) add_header_field(out, tag_filled_header, compact ? "v" : "Via", v);
  add_name_addrs(out, "Route", route);
  add_name_addrs(out, "Record-Route", record_route);
  add_name_addrs(out, "Path", path);
  add_header_field(out, tag_plain_header, compact ? "f" : "From", name_addr_text(from));
  add_header_field(out, tag_plain_header, compact ? "t" : "To", name_addr_text(to));
  add_header_field(out, tag_plain_header, compact ? "i" : "Call-ID", call_id);
  add_header_field(out, tag_plain_header, "CSeq",
                   str::str_unsigned(cseq) + str(" ") + cseq_method);
  if (is_request) add_header_field(out, tag_plain_header, "Max-Forwards", str::str_int(max_forwards));
  for (name_addr& c : contact)
    add_header_field(out, tag_filled_header, compact ? "m" : "Contact", name_addr_text(c));
  for (name_addr& h : history_info)
    add_header_field(out, tag_plain_header, "History-Info", name_addr_text(h));
  for (const sip_header& h : headers) add_header_field(out, tag_filled_header, h.name.data(), h.name.length(), h.value);
  if (!expires.empty()) add_header_field(out, tag_plain_header, "Expires", expires);
  prepare_bodies(*this, transport_word);
  add_body_fields(out, *this, compact);
  add_field(out, tag_cseq_method, cseq_method);
  return out;
}
