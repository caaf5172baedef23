#include "pbx/group_membership_standin.h"

#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/str_util.h"
#include "pbx/user_accessors.h"

namespace {

bool lists_account(const str& names, int32_t domain, int32_t account) {
  if (account == 0) return false;
  for (const str& name : split_to_vector(names, ' '))
    if (find_account(domain, name) == account) return true;
  return false;
}

}  // namespace

bool acd_is_agent(int32_t account, int32_t acd_account) {
  const int32_t row = users.get(acd_account, col_users_id).to_int();
  const int32_t domain = user_domain(acd_account);
  if (lists_account(acds.get(row, col_acds_all_agents), domain, account)) return true;
  for (int i = 1; i <= 5; ++i) {
    if (acds.get(row, str::format("cond%d", fmt_int(i))).empty()) continue;
    if (lists_account(acds.get(row, str::format("pool%d", fmt_int(i))), domain, account)) return true;
  }
  return false;
}

bool hunt_has_member(int32_t account, int32_t hunt_account) {
  const int32_t row = users.get(hunt_account, col_users_id).to_int();
  const int32_t domain = user_domain(hunt_account);
  for (const str* column : {&col_hunts_st1_ext, &col_hunts_st2_ext, &col_hunts_st3_ext})
    if (lists_account(hunts.get(row, *column), domain, account)) return true;
  return false;
}
