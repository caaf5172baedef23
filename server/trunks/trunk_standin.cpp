#include "server/trunks/trunk_standin.h"

#include "server/standin_observer_standin.h"

std::map<str, trunk> srv_trunks;

str find_trunk(const sip_message& request, bool without_domain_rule) {
  (void)without_domain_rule;
  if (!request.trunk_key.empty() && srv_trunks.count(request.trunk_key)) return request.trunk_key;
  str address = transport_endpoint_to_string(request.transport, request.source);
  for (const auto& [key, t] : srv_trunks)
    if (t.trusted.count(address)) return key;
  return str();
}

trunk* find_from_index(const str& call_id) {
  for (auto& [key, t] : srv_trunks)
    if (!t.registration_call_id.empty() && t.registration_call_id == call_id) return &t;
  return nullptr;
}

void trunk_register_response(trunk& t, const sip_message& response) {
  standin_report("trunk_register_response", {t.key, str::str_int(response.status)});
}
