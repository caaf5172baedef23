#include "pbx/registrations_standin.h"

#include <map>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/str_util.h"

namespace {

std::map<int32_t, resultset>& user_mac_index() {
  static std::map<int32_t, resultset> index;
  return index;
}

}  // namespace

str user_name(int32_t account_id) {
  if (account_id == 0 || !users.row_exists(account_id)) return str();
  return user_alias.get(users.get(account_id, "alias").to_int(), "name");
}

int32_t user_domain(int32_t account_id) {
  if (account_id == 0) return 0;
  const int32_t domain = users.get(account_id, "domain").to_int();
  if (domain != 0) return domain;
  const int32_t alias = users.get(account_id, "alias").to_int();
  const str alias_domain = user_alias.get(alias, "domain");
  if (alias_domain.to_int() != 0) users.set(account_id, "domain", alias_domain, true, false);
  return alias_domain.to_int();
}

resultset get_user_macs(int32_t account_id) {
  auto& index = user_mac_index();
  auto it = index.find(account_id);
  if (it == index.end()) return resultset();
  resultset copy;
  copy.append(it->second);
  return copy;
}

void set_user_macs(int32_t mac_row, const str& old_users, const str& new_users) {
  auto& index = user_mac_index();
  for (const str& id : split_to_set(old_users, ' ')) {
    auto it = index.find(id.to_int());
    if (it == index.end()) continue;
    it->second.remove(mac_row);
    if (it->second.empty()) index.erase(it);
  }
  for (const str& id : split_to_set(new_users, ' ')) index[id.to_int()].push_back(mac_row);
}

str get_user_ani(int32_t account_id) {
  if (account_id == 0) return str();
  str ani = users.get(account_id, col_users_ani);
  return ani.empty() ? domains.get(user_domain(account_id), col_domains_ani) : ani;
}
