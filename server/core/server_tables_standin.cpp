#include "server/core/server_tables_standin.h"

#include "server/sip/sip_packet_log.h"

std::map<str, int32_t> srv_domain_names;
std::map<int32_t, sip_log_filter> srv_sip_filters;

bool sip_log_filter::matches(const str& cseq_method, const ip_endpoint& source, int32_t port) const {
  bool on = false;
  switch (sip_traffic_kind_of(cseq_method, port)) {
    case sip_traffic_register: on = regs; break;
    case sip_traffic_dialog: on = dialog; break;
    case sip_traffic_subscribe: on = subnot; break;
    case sip_traffic_other: on = other; break;
  }
  if (on) return true;
  for (const str& a : watchlist)
    if (a == source.address) return true;
  return false;
}
