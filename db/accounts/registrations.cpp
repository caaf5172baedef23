#include "db/accounts/registrations.h"

#include <ctime>

#include "db/accounts/lookup.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/time_text.h"
#include "pbx/cdr_lastcall_standin.h"
#include "pbx/registration_events_standin.h"
#include "pbx/registration_history.h"
#include "pbx/registration_notices.h"
#include "pbx/user_accessors.h"
#include "pbx/user_contacts.h"
#include "pbx/user_macs.h"
#include "scripting/account_scripts_standin.h"
#include "system/registration_statistics_standin.h"

uint64_t registration_clock_ns() {
  struct timespec now;
  if (clock_gettime_compat(clock_id_realtime, &now) != 0) return now_ms() * 1000000;
  return static_cast<uint64_t>(now.tv_sec) * 1000000000 + static_cast<uint64_t>(now.tv_nsec);
}

namespace {

void record_statistics(uint64_t now, int32_t domain, int32_t account) {
  str no_event;
  record_registrations_subscriptions(now, registrations.size(),
                                     registrations.count("event", no_event));
  str d = str::str_int(domain);
  record_domain_registrations_subscriptions(now, domain, registrations.count("domain", d),
                                            registrations.count2("domain", d, "event", no_event));
  str a = str::str_int(account);
  record_account_registrations_subscriptions(now, account, registrations.count("fuser", a),
                                             registrations.count2("fuser", a, "event", no_event));
}

// The bookkeeping of a phone registration that is about to go.
void account_for_removed_registration(int32_t reg, int32_t account, int32_t domain,
                                      uint64_t now) {
  str adr = registrations.get(reg, "adr");
  str contact = registrations.get(reg, "contact");
  str user_agent = registrations.get(reg, "user_agent");
  registration_status_notice(account,
                         str::format("Delete registration for account %s contact %s for "
                                     "user-agent %s",
                                     fmt_str(user_name(account)), fmt_str(adr),
                                     fmt_str(user_agent)));
  touch_lastcall(account);
  uint64_t ms = now_ms();
  resultset others = registrations.select2("tuser", str::str_int(account), "event", str());
  others.remove(reg);
  add_registration_history(account, ms, false, user_agent, adr, contact,
                           static_cast<int32_t>(others.size()));
  add_max(system_rsub, 1, now);
  add_max(domain_rsub[domain], 1, now);
  add_max(account_rsub[account], 1, now);
  update_registered_time(account);
}

}  // namespace

void delete_registration(int32_t reg) {
  if (!registrations.row_exists(reg)) return;
  int32_t account = registrations.get(reg, "fuser").to_int();
  uint64_t now = now_ns();
  bool is_registration = registrations.get(reg, "event").empty();
  int32_t domain = registrations.get(reg, "domain").to_int();
  if (is_registration) account_for_removed_registration(reg, account, domain, now);
  regidx.delete_where("reg", str::str_int(reg));
  registrations.delete_row(reg);
  if (is_registration) record_statistics(now, domain, account);
}

void delete_registrations_by(const str& column, const str& value) {
  resultset rows = registrations.select(column, value);
  for (int32_t reg : rows) delete_registration(reg);
}

int update_registered_time(int32_t account) {
  if (!is_extension(account)) return 0;
  int32_t row = users.get(account, "id").to_int();
  int total = extensions.get(row, "total_reg").to_int();
  resultset rows = registrations.select2("fuser", str::str_int(account), "event", str());
  if (rows.size() == 0) return total;
  uint64_t now = registration_clock_ns();
  for (int32_t reg : rows) {
    uint64_t start = time_from_hex(registrations.get(reg, "start"));
    if (start == 0) continue;
    int secs = ns_diff_s(now, start);
    // A start in the future (the wall clock was set back) counts nothing
    // rather than taking time off the total.
    if (secs < 0) secs = 0;
    total += secs - registrations.get(reg, "accounted").to_int();
    registrations.set(reg, "accounted", str::str_int(secs), false, true);
  }
  extensions.set(row, "total_reg", str::str_int(total), true, true);
  return total;
}

int count_account_legs(int32_t account) { return legs.count("ext", str::str_int(account)); }

int count_active_legs(int32_t account) {
  int n = 0;
  for (int32_t leg : legs.select("ext", str::str_int(account))) {
    if (legs.get(leg, "inbound") == "true") {
      ++n;
      continue;
    }
    str state = legs.get(leg, "state");
    if (state == "connected" || state == "onhold" || state == "holding") ++n;
  }
  return n;
}

void resync_account_phones(int32_t account) {
  resultset reached;
  if (account != 0 && users.get(account, "type") == "extensions") {
    int32_t domain = user_domain(account);
    if (should_log(log_cat_general, 7) ||
        (domain > 0 && should_log_domain(log_cat_general, 7, domain))) {
      str text = str::format("Resync accounts initiated from the web interface on user id %s",
                             fmt_str(user_name(account)));
      log_add_message_global(log_cat_general, 7, domain, text, empty_str);
      if (domain > 0) log_add_message_domain(log_cat_general, 7, domain, text, empty_str);
    }
    const resultset phones = get_user_push_contacts(static_cast<uint32_t>(account)).regs;
    for (int32_t reg : phones) {
      str event = jsCheckSync(registrations.get(reg, "user_agent"), false);
      send_to_registration(domain, reg, event, str(), str());
      int32_t mac = macs.find("adr", registrations.get(reg, "un"));
      if (mac != 0) reached.push_back(mac);
    }
  }
  resultset mac_rows;
  get_user_macs(static_cast<uint32_t>(account), mac_rows);
  for (int32_t mac : mac_rows) {
    if (!reached.contains(mac)) macs.set(mac, "check-sync", "false", true, true);
  }
}
