#include "bus/sip_packet_render.h"

#include <cstring>

#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "foundation/text_buffer.h"

namespace {

// The placeholders after their common "{x-pre-" prefix.
enum placeholder : int {
  ph_trans,
  ph_adr,
  ph_port,
  ph_alias,
  ph_adrs,
  ph_lport,
  ph_cport,
  ph_ipv,
  ph_none,
};

struct placeholder_row {
  placeholder which;
  const char* rest;  // after "{x-pre-", with the closing brace
  size_t length;
};

constexpr placeholder_row placeholder_table[] = {
    {ph_trans, "trans}", 6}, {ph_adr, "adr}", 4},     {ph_port, "port}", 5},   {ph_alias, "alias}", 6},
    {ph_adrs, "adrs}", 5},   {ph_lport, "lport}", 6}, {ph_cport, "cport}", 6}, {ph_ipv, "ipv}", 4},
};

constexpr char prefix[] = "{x-pre-";
constexpr size_t prefix_length = sizeof prefix - 1;

// The placeholder at p (n bytes left) and its whole length, or ph_none.
placeholder match_at(const char* p, size_t n, size_t& length) {
  if (n < prefix_length + 4 || std::memcmp(p, prefix, prefix_length) != 0) return ph_none;
  const char* r = p + prefix_length;
  const size_t left = n - prefix_length;
  for (const placeholder_row& row : placeholder_table) {
    if (row.length <= left && std::memcmp(r, row.rest, row.length) == 0) {
      length = prefix_length + row.length;
      return row.which;
    }
  }
  return ph_none;
}

void append_value(text_buffer& out, placeholder which, const sip_render_values& v, int32_t media_port) {
  switch (which) {
    case ph_trans: out.append(v.transport); break;
    case ph_adr: out.append(v.address); break;
    case ph_port: out.append(v.port); break;
    case ph_alias: out.append(v.alias); break;
    case ph_adrs: out.append(v.sdp_address); break;
    case ph_lport:
      if (media_port > 0) out.append_decimal(static_cast<uint64_t>(media_port));
      break;
    case ph_cport:
      if (media_port > 0) out.append_decimal(static_cast<uint64_t>(media_port) + 1);
      break;
    case ph_ipv: out.append(v.ip_version); break;
    case ph_none: break;
  }
}

void fill_into(text_buffer& out, const str& text, const sip_render_values& v, int32_t media_port) {
  const char* p = text.data();
  const size_t n = static_cast<size_t>(text.length());
  size_t done = 0;
  while (done < n) {
    const void* brace = std::memchr(p + done, '{', n - done);
    if (!brace) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(brace) - p);
    size_t length = 0;
    placeholder which = match_at(p + at, n - at, length);
    if (which == ph_none) {
      out.append(p + done, at + 1 - done);
      done = at + 1;
      continue;
    }
    out.append(p + done, at - done);
    append_value(out, which, v, media_port);
    done = at + length;
  }
  out.append(p + done, n - done);
}

}  // namespace

str fill_sip_placeholders(const str& text, const sip_render_values& values, int32_t media_port) {
  if (text.find_char('{') < 0) return text;
  text_buffer out;
  fill_into(out, text, values, media_port);
  return out.to_str();
}

str render_sip_packet(const str& packet_fields, const sip_render_values& values, int32_t media_port,
                      str& method) {
  static const str content_length("Content-Length");
  text_buffer out;
  // Room for the whole packet at once: the fields hold all of its text.
  out.reserve_more(static_cast<size_t>(packet_fields.length()) + 64);
  str rest = packet_fields;
  str body, length_name;
  method.clear();
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_start_line:
        out.clear();
        fill_into(out, value, values, media_port);
        break;
      case tag_filled_header: fill_into(out, value, values, media_port); break;
      case tag_plain_header: out.append(value); break;
      case tag_length_name: length_name = value; break;
      case tag_body: body = value; break;
      case tag_cseq_method: method = value; break;
      default: break;
    }
  }
  const str& name = length_name.empty() ? content_length : length_name;
  // The length is that of the filled body, so the body is filled apart.
  text_buffer filled;
  const bool fill_body = media_port > 0 && body.find_char('{') >= 0;
  if (fill_body) fill_into(filled, body, values, media_port);
  const size_t body_length = fill_body ? filled.size() : static_cast<size_t>(body.length());
  out.append(name);
  out.append(": ", 2);
  out.append_decimal(body_length);
  out.append("\r\n\r\n", 4);
  if (fill_body)
    out.append(filled.data(), filled.size());
  else
    out.append(body);
  return out.to_str();
}

str render_sip_packet(const str& packet_fields, const sip_render_values& values, int32_t media_port) {
  str method;
  return render_sip_packet(packet_fields, values, media_port, method);
}

str sip_packet_cseq_method(const str& packet_fields) {
  str rest = packet_fields;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value))
    if (tag == tag_cseq_method) return value;
  return str();
}
