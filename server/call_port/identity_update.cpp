// Caller-identity updates within a call: the rule list of the setting
// no_cid_update and the leg's sending of a new identity.
#include "server/call_port/identity_update.h"

#include "bus/setting_numbers.h"
#include "foundation/encoding.h"
#include "server/core/server_settings.h"

namespace {

const str method_update_word("update");
const str match_every("*");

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
