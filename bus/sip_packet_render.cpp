#include "bus/sip_packet_render.h"

#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"

namespace {

str fill_placeholders(const str& text, const sip_render_values& v, int32_t media_port) {
  if (text.find_char('{') < 0) return text;
  str out = text.replace_all(str("{x-pre-adr}"), v.address)
                .replace_all(str("{x-pre-trans}"), v.transport)
                .replace_all(str("{x-pre-port}"), v.port)
                .replace_all(str("{x-pre-alias}"), v.alias)
                .replace_all(str("{x-pre-adrs}"), v.sdp_address)
                .replace_all(str("{x-pre-ipv}"), v.ip_version);
  if (media_port > 0) {
    out = out.replace_all(str("{x-pre-lport}"), str::str_int(media_port))
              .replace_all(str("{x-pre-cport}"), str::str_int(media_port + 1));
  }
  return out;
}

}  // namespace

str render_sip_packet(const str& packet_fields, const sip_render_values& values, int32_t media_port) {
  str rest = packet_fields;
  str head, body, length_name("Content-Length");
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_start_line:
      case tag_filled_header:
        head += fill_placeholders(value, values, media_port);
        break;
      case tag_plain_header:
        head += value;
        break;
      case tag_length_name:
        if (!value.empty()) length_name = value;
        break;
      case tag_body:
        body = media_port > 0 ? fill_placeholders(value, values, media_port) : value;
        break;
      default:
        break;
    }
  }
  head += str::format("%s: %d\r\n\r\n", fmt_str(length_name), fmt_int(body.length()));
  head += body;
  return head;
}

str sip_packet_cseq_method(const str& packet_fields) {
  str rest = packet_fields;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value))
    if (tag == tag_cseq_method) return value;
  return str();
}
