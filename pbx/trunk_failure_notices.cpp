#include "pbx/trunk_failure_notices.h"

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/str_util.h"
#include "mail/notification_standin.h"
#include "pbx/user_accessors.h"
#include "provisioning/phone_display_standin.h"
#include "web/translate_standin.h"

namespace {

bool failure_counts(const str& rule, int32_t code) {
  if (rule.equals_cstring("always")) return true;
  if (rule.equals_cstring("only_5xx")) return code >= 500 || code == 408;
  if (rule.equals_cstring("except_busy")) return code != 486;
  return false;
}

}  // namespace

bool notify_trunk_failure(int32_t trunk, int32_t code, const str& number, const str& detail) {
  if (!failure_counts(trunks.get(trunk, col_trunks_failover), code)) return false;
  send_trunk_failure_notice(trunk, code, number, detail);
  return true;
}

void send_trunk_failure_notice(int32_t trunk, int32_t code, const str& number, const str& detail) {
  const int32_t domain = trunks.get(trunk, col_trunks_domain).to_int();
  const str language = domain_web_language(domain);
  const str group("g");
  const str subject = str::format("%s %s@%s %s %d", fmt_str(translate_text(group, str("trunk_fail_subj1"), language)),
                                  fmt_str(trunks.get(trunk, col_trunks_name)),
                                  fmt_str(domain_name(domain)),
                                  fmt_str(translate_text(group, str("trunk_fail_subj2"), language)), fmt_int(code));
  str body = wrap_lines(str::format("%s %s %s", fmt_str(translate_text(group, str("trunk_fail_body1"), language)),
                                    fmt_str(number), fmt_str(translate_text(group, str("trunk_fail_body2"), language))),
                        72);
  if (!detail.empty()) {
    body += str("\r\n");
    body += detail;
  }
  send_system_notification(domain, reg_email_trunk_failover, subject, body, str());
}
