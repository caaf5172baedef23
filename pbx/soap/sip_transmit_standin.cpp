#include "pbx/soap/sip_transmit_standin.h"

#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"

void (*sip_transmit_hook)(const sip_transmission& packet) = nullptr;
sip_render_values (*sip_transmit_local_hook)(const sip_transmission& packet) = nullptr;

namespace {

void read_endpoint_field(int32_t tag, const str& value, ip_endpoint& endpoint) {
  if (tag == tag_address) endpoint.address = value;
  else endpoint.port = value.to_int();
}

}  // namespace

sip_transmission read_sip_transmission(const str& payload) {
  sip_transmission t;
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_port_index: t.port_index = value.to_int(); break;
      case tag_domain_id: t.domain = value.to_int(); break;
      case tag_media_port: t.media_port = value.to_int(); break;
      case tag_connection_name: t.connection = value; break;
      case tag_address:
      case tag_port: read_endpoint_field(tag, value, t.destination); break;
      case tag_transport: t.transport = value; break;
      case tag_packet: t.packet_fields = value; break;
      case tag_cseq_method: t.cseq_method = value; break;
      case tag_server_name: t.server_name = value; break;
      case tag_trusted_peer: t.trusted_peer = soap_bool(value); break;
      case tag_trunk: t.trunk = value; break;
      case tag_caller_name: t.caller_name = value; break;
      case tag_caller_number: t.caller_number = value; break;
      case tag_call_id: t.call_id = value; break;
      default: break;
    }
  }
  if (t.transport.empty()) t.transport = t.connection.field(0, ':');
  return t;
}

void process_sip_transmit(const str& payload) {
  sip_transmission t = read_sip_transmission(payload);
  sip_render_values local;
  if (sip_transmit_local_hook) local = sip_transmit_local_hook(t);
  else local.transport = t.transport;
  t.text = render_sip_packet(t.packet_fields, local, t.media_port);
  if (sip_transmit_hook) sip_transmit_hook(t);
}
