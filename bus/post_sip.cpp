#include "bus/post_sip.h"

#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"

str endpoint_fields(const ip_endpoint& endpoint) {
  return soap_tlv(tag_address, endpoint.address) + soap_tlv_int(tag_port, endpoint.port);
}

str build_sip_input(const str& connection, const str& packet, const ip_endpoint& source,
                    const ip_endpoint& local, const str& transport, const str& trunk) {
  str fields = soap_tlv(tag_connection_name, connection);
  fields += soap_tlv(tag_packet, packet);
  fields += soap_tlv(tag_source_endpoint, endpoint_fields(source));
  fields += soap_tlv(tag_local_endpoint, endpoint_fields(local));
  fields += soap_tlv(tag_transport, transport);
  if (!trunk.empty()) fields += soap_tlv(tag_trunk, trunk);
  return soap_tlv(kind_sip_packet, fields);
}

void post_sip_input(const str& connection, const str& packet, const ip_endpoint& source,
                    const ip_endpoint& local, const str& transport, const str& trunk) {
  kadmel_post(build_sip_input(connection, packet, source, local, transport, trunk));
}
