#include "pbx/night_mode.h"

#include <vector>

#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/account_state_standin.h"
#include "pbx/routing_log.h"
#include "web/phone_number_standin.h"

namespace {

// Split at every single blank: two blanks in a row leave an empty word, which
// still takes its position in the pairing of conditions and destinations.
std::vector<str> blank_words(const str& text) {
  std::vector<str> words;
  if (text.empty()) return words;
  int32_t from = 0;
  for (int32_t i = 0; i <= text.length(); ++i) {
    if (i == text.length() || text.at(i) == ' ') {
      words.push_back(text.substr(from, i - from));
      from = i + 1;
    }
  }
  return words;
}

bool is_service_flag(int32_t account) {
  return account != 0 && users.get(account, col_users_type).equals_cstring("srvflags");
}

bool flag_active(int32_t account) { return service_flag_active(account).equals_cstring("true"); }

void log_night(int32_t domain, int level, const str& text) {
  log_routing(domain, log_cat_app, level, [&] { return text; });
}

}  // namespace

str night_mode_destination(int32_t domain_id, const str& conditions, const str& destinations) {
  const std::vector<str> cond_words = blank_words(conditions), dest_words = blank_words(destinations);
  for (size_t i = 0; i < cond_words.size() && i < dest_words.size(); ++i) {
    const str& written = cond_words[i];
    const str condition = written.to_lower();
    const str destination = clean_phone_number(domain_id, dest_words[i]);
    if (condition.empty() || destination.empty()) continue;
    if (condition.equals_cstring("#t")) {
      log_night(domain_id, 7, str::format("Night mode: Redirect all calls to %s", fmt_str(destination)));
      return clean_phone_number(domain_id, destination);
    }
    if (condition.length() >= 2 && condition.left(2).equals_cstring("#n")) {
      // The flag name is looked up as written: account names keep their case.
      const int32_t account = find_account(domain_id, written.substr_from(2));
      if (is_service_flag(account) && !flag_active(account)) {
        log_night(domain_id, 7, str::format("Night mode: Goto night service %s", fmt_str(destination)));
        return clean_phone_number(domain_id, destination);
      }
      continue;
    }
    const int32_t account = find_account(domain_id, written);
    if (!is_service_flag(account)) {
      log_night(domain_id, 3, str::format("Night mode: Account %s is not a Service Flag", fmt_str(condition)));
      continue;
    }
    if (flag_active(account)) {
      log_night(domain_id, 7, str::format("Night mode: Goto night service %s", fmt_str(destination)));
      return clean_phone_number(domain_id, destination);
    }
  }
  return str();
}
