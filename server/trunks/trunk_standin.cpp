#include "server/trunks/trunk_standin.h"

#include "server/standin_observer_standin.h"

#include "foundation/log.h"
#include "foundation/run_mutexes.h"

std::map<str, trunk> trunk_table;
std::map<str, str> trunk_lines;
std::map<str, str> trunk_callids;

void (*trunk_send_register_observer)(const trunk& t) = nullptr;
void (*disconnect_sip_clients_observer)(const str& trunk_id) = nullptr;

void drop_trunk_connections(const str& trunk_id) {
  if (disconnect_sip_clients_observer) disconnect_sip_clients_observer(trunk_id);
}

trunk& trunk_table_find_or_add(const str& id) {
  auto found = trunk_table.find(id);
  if (found != trunk_table.end()) return found->second;
  trunk& t = trunk_table[id];
  t.id = id;
  return t;
}

void trunk::set_line(const str& new_line) {
  // A changed line must no longer lead to this trunk.
  auto old = trunk_lines.find(line);
  if (!line.empty() && old != trunk_lines.end() && old->second == id) trunk_lines.erase(old);
  line = new_line;
  trunk_lines[line] = id;
}

void trunk::send_register() {
  if (trunk_send_register_observer) trunk_send_register_observer(*this);
}

void trunk::register_if_enabled() {
  if (dis) {
    if (should_log(log_cat_trunk, 5)) {
      const str text = str::format("Trunk %s is disabled. Not sending registration", fmt_str(name));
      log_add_message_global(log_cat_trunk, 5, domain, text, empty_str);
    }
    return;
  }
  send_register();
}

void refresh_trunk_registration() {
  srv_run_mutex.must_own("refresh_trunk_registration", 1);
  for (auto& [id, t] : trunk_table) {
    if (t.reg_account.empty() || t.dis || t.reg_state != 4) continue;
    const str text = str::format("Re-Register after timeout on trunk %s", fmt_str(t.name));
    if (should_log(log_cat_trunk, 1)) log_add_message_global(log_cat_trunk, 1, 0, text, empty_str);
    if (t.domain > 0 && should_log_domain(log_cat_trunk, 1, t.domain))
      log_add_message_domain(log_cat_trunk, 1, t.domain, text, empty_str);
    t.send_register();
  }
}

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


int32_t (*server_trunk_number_hook)(const str& trunk_key) = nullptr;
void (*trunk_trusted_address_observer)(const str& trunk_key, const transport_type& transport,
                                       const ip_endpoint& address) = nullptr;
void (*trunk_registration_state_observer)(const str& trunk_key, int32_t state) = nullptr;

int32_t server_trunk_number(const str& trunk_key) {
  if (!server_trunk_number_hook) return -1;
  return server_trunk_number_hook(trunk_key);
}

void trunk_add_trusted_address(const str& trunk_key, const transport_type& transport,
                               const ip_endpoint& address) {
  if (trunk_trusted_address_observer) trunk_trusted_address_observer(trunk_key, transport, address);
}

void trunk_set_registration_state(const str& trunk_key, int32_t state) {
  if (trunk_registration_state_observer) trunk_registration_state_observer(trunk_key, state);
}
