#include "server/call_port/standin_tell.h"
#include "server/standin_observer_standin.h"

void call_port::set_pcap(int32_t cobj, const str& dir) {
  pcap_id = cobj;
  pcap_dir = dir;
}

void call_port::pcap_add_sip(const str& request) { standin_tell(*this, str("pcap ") + request); }

void call_port::pcap_add_sip(const str& packet, const ip_endpoint& source, const ip_endpoint& local_endpoint) {
  (void)packet;
  standin_report("call_port::pcap_add_sip", {str::str_int(port_index), source.to_string(), local_endpoint.to_string()});
}
