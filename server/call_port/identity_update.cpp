// Caller-identity updates within a call: the rule list of the setting
// no_cid_update and the leg's sending of a new identity.
#include "server/call_port/identity_update.h"

#include "bus/setting_numbers.h"
#include "foundation/encoding.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_log.h"
#include "server/core/server_settings.h"
#include "server/trunks/trunk.h"

namespace {

const str method_update_word("update");
const str match_every("*");
const str method_none_word("none");

// The list and the setting text it was built from; touched only under
// srv_run_mutex.
struct cid_rules {
  str source;
  std::vector<std::pair<str, str>> rules;
};
cid_rules& rule_list() {
  static cid_rules list;
  return list;
}

}  // namespace

std::vector<std::pair<str, str>> parse_cid_update_rules(const str& text) {
  std::vector<std::pair<str, str>> rules;
  if (text.empty()) return rules;
  for (const str& rule : split_str(text, ';')) {
    const std::vector<str> pieces = split_str(rule, ':');
    if (pieces.size() < 2) continue;
    const str method = pieces[0].trim_set(white_space);
    const str prefix = pieces[1].trim_set(white_space).to_lower();
    if (!method.empty() && !prefix.empty()) rules.emplace_back(method, prefix);
  }
  return rules;
}

str cid_update_method(const str& user_agent) {
  if (user_agent.empty()) return method_update_word;
  cid_rules& list = rule_list();
  const str text = srv_read_registry(reg_no_cid_update);
  if (text != list.source) {
    list.source = text;
    list.rules = parse_cid_update_rules(text);
  }
  const str agent = user_agent.to_lower();
  for (const auto& [method, prefix] : list.rules) {
    if (prefix == match_every) return method;
    if (agent.length() >= prefix.length() && agent.left(prefix.length()) == prefix) return method;
  }
  return method_update_word;
}

void call_port::send_cid(const str& identity, bool announce) {
  if (!trunk_id.empty()) {
    srv_run_mutex.must_own("send_cid", 1);
    auto found = trunk_table.find(trunk_id);
    if (found != trunk_table.end() && found->second.cid_update.empty()) return;
  }
  bool changed;
  if (response_pai.empty()) {
    name_addr given(identity);
    if (given.get_display_name() != local_party.get_display_name())
      changed = true;
    else
      changed = given.get_uri().user_or_number() != local_party.get_uri().user_or_number();
  } else {
    changed = response_pai != identity;
  }
  response_pai = identity;
  if (!announce || !changed) return;
  if (state_code < 180 && !early_dialog) {
    if (port_should_log(log_cat_media, 9, domain_id))
      port_log(log_cat_media, 9, domain_id,
               str::format("Port %d: Could not change CID in state %d", fmt_int(port_index), fmt_int(state_code)));
    return;
  }
  const str method = cid_update_method(callee_user_agent);
  if (update_supported && method == method_update_word) {
    sip_message update(method_update, local_party, remote_party, call_id, method_update);
    send_request(update);
    return;
  }
  if (method == method_none_word) return;
  sip_message info(method_info, local_party, remote_party, call_id, method_info);
  send_request(info);
}
