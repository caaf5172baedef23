#include "system/account_log_standin.h"

#include <map>
#include <set>

#include "db/accounts/account_settings.h"
#include "db/schema/tables.h"

namespace {

std::map<str, std::set<int32_t>> account_log_keys;

}  // namespace

void account_log_add(int32_t account, const str& key) {
  if (account == 0) return;
  account_log_keys[key].insert(account);
}

void account_log_remove(int32_t account, const str& key) {
  if (account == 0) return;
  auto it = account_log_keys.find(key);
  if (it == account_log_keys.end()) return;
  it->second.erase(account);
  if (it->second.empty()) account_log_keys.erase(it);
}

bool account_log_contains(int32_t account, const str& key) {
  auto it = account_log_keys.find(key);
  return it != account_log_keys.end() && it->second.count(account) > 0;
}

str account_timezone(int32_t account) {
  str tz = get_account_setting(account, str("tz"));
  if (!tz.empty()) return tz;
  return domains.get(users.get(account, str("domain")).to_int(), str("tz"));
}
