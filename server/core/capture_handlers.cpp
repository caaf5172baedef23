#include "server/core/capture_handlers.h"

#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/sip_packet_messages.h"

void soap_set_pcap(const str& payload) {
  srv_run_mutex.must_own("soap_set_pcap", 1);
  str call_id, prefix;
  int32_t id = 0;
  str rest = payload, value;
  int32_t tag = 0;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case soap_tag_call_id: call_id = value; break;
      case soap_tag_cobj_id: id = value.to_int(); break;
      case soap_tag_capture_dir: prefix = value; break;
      default: break;
    }
  }
  call_port* leg = call_port_at(lookup_index(call_id));
  if (leg == nullptr) return;
  leg->set_pcap(id, prefix);
}

void soap_pcap_sip_packet(const str& payload) {
  int32_t index = -1;
  bool index_given = false;
  str packet;
  ip_endpoint source, destination;
  str rest = payload, value;
  int32_t tag = 0;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case soap_tag_port_index:
        index_given = true;
        index = value.is_number() && value.length() <= 4 ? value.to_int() : -1;
        break;
      case soap_tag_packet: packet = value; break;
      case soap_tag_source: read_endpoint(value, source); break;
      case soap_tag_destination: read_endpoint(value, destination); break;
      default: break;
    }
  }
  if (!index_given || index < 0 || index >= call_port_count) return;
  call_port* leg = call_port_at(index);
  if (leg == nullptr || leg->is_free()) return;
  leg->pcap_add_sip(packet, source, destination);
}
