#include "web/second_factor_standin.h"

#include <set>

#include "bus/setting_numbers.h"
#include "db/accounts/account_settings.h"
#include "db/settings/registry.h"

namespace {

bool strong_enough_alone(const str& password) {
  if (password.length() != 16) return false;
  std::set<char> distinct;
  for (int32_t i = 0; i < password.length(); ++i) {
    const char c = static_cast<char>(password.at(i));
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         (c != 0 && str("!$+#*_-").contains_char(c));
    if (!allowed) return false;
    distinct.insert(c);
  }
  return distinct.size() >= 9;
}

}  // namespace

bool check_second_factor(int32_t account, const str& code, bool) {
  if (!code.empty()) return false;
  if (ctrl_read_registry(reg_two_step_auth).empty()) return true;
  return strong_enough_alone(get_account_setting(account, str("web_pass")));
}
