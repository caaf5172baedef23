#include "db/accounts/account_actions.h"

#include "db/accounts/registrations.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/time_text.h"
#include "pbx/registration_events_standin.h"
#include "pbx/user_accessors.h"
#include "scripting/account_scripts_standin.h"
#include "web/web_session_standin.h"
#include "pbx/user_contacts.h"

void log_account_line(int category, int level, int32_t domain, const str& text) {
  if (should_log(category, level)) log_add_message_global(category, level, domain, text, empty_str);
  if (domain > 0 && should_log_domain(category, level, domain))
    log_add_message_domain(category, level, domain, text, empty_str);
}

void extlog_prune(int32_t account, uint64_t now) {
  str u = str::str_int(account);
  uint64_t oldest_kept = now > extlog_retention_ms ? now - extlog_retention_ms : 0;
  for (;;) {
    disk_walk walk;
    int32_t row = extlog.first_where(walk, "u", u);
    if (row == 0) return;
    if (parse_time_ms(extlog.get(row, "t")) >= oldest_kept) return;
    extlog.delete_row(row);
  }
}

void extlog_add(int32_t account, const web_session& session, const str& text) {
  uint64_t now = now_ms();
  extlog_prune(account, now);
  str address = session.get("ipadr");
  str who = session.get("login_name");
  int32_t row = extlog.create_row(false);
  if (row == 0) return;
  extlog.set(row, "u", str::str_int(account), false);
  extlog.set(row, "t", format_time_ms(now), false);
  extlog.set(row, "a", address, false);
  extlog.set(row, "w", who, false);
  extlog.set(row, "m", text, true);
}

void disable_account(int32_t account) {
  // A write to a missing row would create a nameless account.
  if (account == 0 || !users.row_exists(account)) return;
  log_account_line(log_cat_general, 1, user_domain(account),
                   str::format("Disable user initiated from the web interface on user id %d",
                               fmt_int(account)));
  users.set(account, "disabled", "true", true, true);
  if (users.get(account, "type") == "extensions") {
    str a = str::str_int(account);
    delete_registrations_by("tuser", a);
    delete_registrations_by("fuser", a);
  }
}

void enable_account(int32_t account) {
  // A write to a missing row would create a nameless account.
  if (account == 0 || !users.row_exists(account)) return;
  log_account_line(log_cat_general, 1, user_domain(account),
                   str::format("Enable user initiated from the web interface on user id %d",
                               fmt_int(account)));
  users.set(account, "disabled", "false", true, true);
}

void reboot_account_phones(int32_t account) {
  if (account == 0 || users.get(account, "type") != "extensions") return;
  int32_t domain = user_domain(account);
  log_account_line(log_cat_general, 1, domain,
                   str::format("Reboot accounts initiated from the web interface on user id %s",
                               fmt_str(user_name(account))));
  const resultset phones = get_user_push_contacts(static_cast<uint32_t>(account)).regs;
  for (int32_t reg : phones) {
    str event = jsCheckSync(registrations.get(reg, "user_agent"), true);
    send_to_registration(domain, reg, event, str(), str());
  }
}
