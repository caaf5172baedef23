// The first route of an outgoing leg: what the control side gave, improved
// by what the server knows of the trunk's registration or of the flow of
// the registration the call is meant for.
#include "foundation/log.h"
#include "server/call_port/call_port.h"
#include "server/call_port/leg_trunk.h"
#include "server/registrar/registration_flow_standin.h"
#include "server/trunks/trunk.h"

namespace {

void log_sip(const call_port& leg, int level, const str& text) {
  if (should_log(log_cat_sip, level)) log_add_message_global(log_cat_sip, level, 0, text, empty_str);
  if (leg.domain_id > 0 && should_log_domain(log_cat_sip, level, leg.domain_id))
    log_add_message_domain(log_cat_sip, level, leg.domain_id, text, empty_str);
}

// "sip:192.0.2.1:5060;transport=udp", an IPv6 address in brackets.
str proxy_uri(const ip_endpoint& endpoint, const transport_type& transport) {
  return str("sip:") + endpoint.to_string() + str(";transport=") + transport_type::name(transport);
}

bool connection_bound(const str& transport_word) {
  str way = transport_word.field(0, ':');
  return way.equals_cstring("ttc") || way.equals_cstring("ttl") || way.equals_cstring("tud");
}

}  // namespace

void call_port::route_by_trunk_registration() {
  if (trunk_id.empty()) return;
  trunk* t = find_leg_trunk(trunk_id, "set_initial_route");
  if (!t || !transport_type::is_set(t->flow_transport)) return;
  outbound_proxy = proxy_uri(t->flow_address, t->flow_transport);
  log_sip(*this, 9, str::format("Using outbound proxy %s because of registration trunk", fmt_str(t->outbound_proxy)));
}

void call_port::route_by_flow(const str& flow_label) {
  const registration_flow* f = find_registration_flow(flow_label);
  if (!f) return;
  if (callee_user_agent.empty()) callee_user_agent = f->user_agent;
  if (f->contacts.size() == 1 && name_addr(f->contacts.front()).get_uri().has_parameter(str("wrtc"))) is_webrtc = true;
  if (!f->flow) {
    if (connection_bound(f->transport_word)) contact_transport = f->transport_word;
    return;
  }
  contact_transport = f->transport_word;
  if (f->transport.value != 1) return;  // only UDP flows need the source as next hop
  outbound_proxy = proxy_uri(f->source, f->transport);
  use_outbound_proxy = true;
  log_sip(*this, 9, str::format("Using outbound proxy %s because of flow-label", fmt_str(outbound_proxy)));
}

void call_port::set_initial_route(const std::vector<name_addr>& route_set, const str& proxy, const str& flow_label) {
  std::vector<name_addr>& initial = dialog_records[str()].targets;
  if (&initial != &route_set) initial = route_set;
  outbound_proxy = proxy;
  if (flow_label.empty())
    route_by_trunk_registration();
  else
    route_by_flow(flow_label);
  log_route_set(str());
}
