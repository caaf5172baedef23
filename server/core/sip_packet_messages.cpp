#include "server/core/sip_packet_messages.h"

#include "bus/post_sip.h"
#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/log.h"
#include "server/sip/sip_reception.h"

uint64_t sip_packets_sent = 0;

namespace {

// Fields 64, 43 and 126, each only when in its range.
str leg_fields(int32_t domain, int32_t port_index, int32_t media_port) {
  str out;
  if (port_index >= 0 && port_index <= 1023) out += soap_tlv_int(tag_port_index, port_index);
  if (domain != 0) out += soap_tlv_int(tag_domain_id, domain);
  if (media_port > 0) out += soap_tlv_int(tag_media_port, media_port);
  return out;
}

void add_if_not_empty(str& out, int32_t tag, const str& value) {
  if (!value.empty()) out += soap_tlv(tag, value);
}

void post_transmit(const str& fields) {
  out_post(soap_tlv(kind_sip_transmit, fields));
  sip_packets_sent++;
}

}  // namespace

void read_endpoint(const str& nested, ip_endpoint& endpoint) {
  str rest = nested;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    if (tag == tag_address) {
      if (value.length() == 4 || value.length() == 16 || value.empty()) {
        endpoint.address = value;
      } else {
        endpoint.address.clear();
        if (should_log(log_cat_sip, 2))
          log_add_message_global(log_cat_sip, 2, 0,
                                 str::format("SIP packet with an address of %d bytes",
                                             fmt_int(value.length())),
                                 empty_str);
      }
    } else if (tag == tag_port) {
      int32_t port = value.to_int();
      if (port >= 0 && port <= 65535 && value.is_number()) {
        endpoint.port = port;
      } else {
        endpoint.port = 0;
        if (should_log(log_cat_sip, 2))
          log_add_message_global(log_cat_sip, 2, 0, str("SIP packet with a bad port: ") + value,
                                 empty_str);
      }
    }
  }
}

void soap_sip_packet(const str& payload) {
  str connection, packet, transport, trunk;
  ip_endpoint source, local;
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_connection_name: connection = value; break;
      case tag_packet: packet = value; break;
      case tag_transport: transport = value; break;
      case tag_trunk: trunk = value; break;
      case tag_source_endpoint: read_endpoint(value, source); break;
      case tag_local_endpoint: read_endpoint(value, local); break;
      default: break;
    }
  }
  sip_receive(connection, packet, source, local, transport, trunk);
}

void out_sip_send_connection(int32_t domain, int32_t port_index, const str& connection,
                             const str& packet_fields, const str& cseq_method, int32_t media_port,
                             bool trusted_peer, const str& call_id, const str& caller_number,
                             const str& caller_name) {
  str f = leg_fields(domain, port_index, media_port);
  f += soap_tlv(tag_connection_name, connection);
  f += soap_tlv(tag_packet, packet_fields);
  f += soap_tlv(tag_cseq_method, cseq_method);
  if (trusted_peer) f += soap_tlv_bool(tag_trusted_peer, true);
  add_if_not_empty(f, tag_caller_name, caller_name);
  add_if_not_empty(f, tag_caller_number, caller_number);
  add_if_not_empty(f, tag_call_id, call_id);
  post_transmit(f);
}

void out_sip_send_address(int32_t domain, int32_t port_index, const ip_endpoint& destination,
                          const str& transport_word, const str& packet_fields,
                          const str& cseq_method, int32_t media_port, bool trusted_peer,
                          const str& server_name, const str& trunk) {
  str f = leg_fields(domain, port_index, media_port);
  f += endpoint_fields(destination);
  f += soap_tlv(tag_transport, transport_word);
  f += soap_tlv(tag_packet, packet_fields);
  f += soap_tlv(tag_cseq_method, cseq_method);
  add_if_not_empty(f, tag_server_name, server_name);
  if (trusted_peer) f += soap_tlv_bool(tag_trusted_peer, true);
  add_if_not_empty(f, tag_trunk, trunk);
  post_transmit(f);
}

void out_sip_send(int32_t domain, int32_t port_index, const str& connection,
                  const ip_endpoint& destination, const str& packet_fields, const str& cseq_method,
                  int32_t media_port, bool trusted_peer) {
  str f = leg_fields(domain, port_index, media_port);
  f += soap_tlv(tag_connection_name, connection);
  f += endpoint_fields(destination);
  f += soap_tlv(tag_packet, packet_fields);
  f += soap_tlv(tag_cseq_method, cseq_method);
  if (trusted_peer) f += soap_tlv_bool(tag_trusted_peer, true);
  post_transmit(f);
}

void out_extend_connection(const str& connection, int32_t seconds) {
  out_post(soap_tlv(kind_extend_connection,
                    soap_tlv(tag_connection_name, connection) + soap_tlv_int(tag_max_duration, seconds)));
}

void out_im_response(const str& call_id) {
  out_post(soap_tlv(kind_im_response, soap_tlv(tag_call_id, call_id)));
}

void out_incoming_im(const str& from, const str& to, const str& content_type, const str& body,
                     const str& subject, const str& registration) {
  str f = soap_tlv(tag_from, from);
  f += soap_tlv(tag_to, to);
  f += soap_tlv(tag_content_type, content_type);
  f += soap_tlv(tag_body, body);
  f += soap_tlv(tag_subject, subject);
  f += soap_tlv(tag_port_index, registration);
  out_post(soap_tlv(kind_incoming_im, f));
}
