#include "pbx/spam_score.h"

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "pbx/call_object.h"

namespace {

struct chosen {
  str value;
  const char* source;
};

// The first non-empty of the account's, the domain's and the system's
// value, else the fallback.
chosen first_set(uint32_t user, uint32_t domain, const str& user_column, const str& domain_column, int setting,
                 const char* fallback, const char* const sources[4]) {
  if (user != 0) {
    str v = users.get(static_cast<int32_t>(user), user_column);
    if (!v.empty()) return {v, sources[0]};
  }
  str v = domains.get(static_cast<int32_t>(domain), domain_column);
  if (!v.empty()) return {v, sources[1]};
  v = ctrl_read_registry(setting);
  if (!v.empty()) return {v, sources[2]};
  return {str(fallback), sources[3]};
}

}  // namespace

bool caller_spam_score(uint32_t cobj, uint32_t user, uint32_t domain) {
  const str word = cobjs.get(static_cast<int32_t>(cobj), col_cobjs_score);
  if (word.equals_cstring("black")) return true;
  if (word.equals_cstring("white") || word.equals_cstring("adrbook")) return false;
  chosen score{word, ""};
  if (word.equals_cstring("anonymous")) {
    static const char* const sources[4] = {
        " (from user setting for anonymous)", " (from domain setting for anonymous)",
        " (from system setting for anonymous)", " (from default setting for anonymous)"};
    score = first_set(user, domain, col_users_anonymous_spam_score, col_domains_anonymous_spam_score,
                      reg_anonymous_spam_score, "50", sources);
  }
  static const char* const threshold_sources[4] = {"user", "domain", "system", "default"};
  const chosen threshold = first_set(user, domain, col_users_spam_threshold, col_domains_spam_threshold,
                                     reg_spam_threshold, "75", threshold_sources);
  if (score.value.to_int() < threshold.value.to_int()) return false;
  log_call(static_cast<int32_t>(domain), log_cat_trunk, 5,
           str::format("Call %d: Considered SPAM because score %s%s is higher than %s threshold %s",
                       fmt_int(static_cast<int32_t>(cobj)), fmt_str(score.value), fmt_str(str(score.source)),
                       fmt_str(str(threshold.source)), fmt_str(threshold.value)));
  return true;
}
