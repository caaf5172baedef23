#include "pbx/user_macs.h"

#include <unordered_map>

#include "foundation/str_util.h"

namespace {

// An account has an entry only while its set is non-empty.
std::unordered_map<uint32_t, resultset>& user2mac() {
  static std::unordered_map<uint32_t, resultset> index;
  return index;
}

uint32_t account_of(const str& token) { return static_cast<uint32_t>(token.to_int()); }

}  // namespace

void get_user_macs(uint32_t account_id, resultset& macs_out) {
  auto& index = user2mac();
  auto it = index.find(account_id);
  if (it != index.end()) macs_out = it->second;
}

void set_user_macs(uint32_t mac_row, const str& old_users, const str& new_users) {
  auto& index = user2mac();
  const int32_t row = static_cast<int32_t>(mac_row);
  // Removal first, so an account that both texts list keeps the row.
  for (const str& token : split_to_set(old_users, ' ')) {
    auto it = index.find(account_of(token));
    if (it == index.end()) continue;
    it->second.remove(row);
    if (it->second.empty()) index.erase(it);
  }
  for (const str& token : split_to_set(new_users, ' ')) index[account_of(token)].push_back(row);
}

int32_t user2mac_size() { return static_cast<int32_t>(user2mac().size()); }
