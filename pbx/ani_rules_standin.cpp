#include "pbx/ani_rules_standin.h"

#include "pbx/account_state_standin.h"
#include "pbx/user_accessors.h"
#include "pbx/user_identity_standin.h"

bool apply_ani_rules(int32_t, int32_t account, int32_t, int32_t, bool, bool, bool, const str&, str& number,
                     str& display) {
  const str ani = account != 0 ? get_user_ani(account) : str();
  if (ani.empty()) return false;
  number = ani;
  display = user_display_name(account);
  return true;
}
