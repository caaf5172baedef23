#include "pbx/user_contacts.h"

#include <set>

#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/accounts/registrations.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/name_addr.h"
#include "foundation/time_text.h"
#include "pbx/user_accessors.h"

namespace {

str id_text(uint32_t id) { return str::str_int(static_cast<int32_t>(id)); }

// The built-in browser and app client registers with wrtc=true in its
// contact URI.
bool is_webrtc(int32_t reg) {
  name_addr contact(registrations.get(reg, col_registrations_contact));
  return contact.get_uri().get_parameter(str("wrtc")).equals_cstring("true");
}

bool is_app_registration(int32_t reg) {
  return is_webrtc(reg) && fcmregs.find(col_fcmregs_token, registrations.get(reg, col_registrations_callid)) != 0;
}

void append_live(resultset& out, const resultset& rows, uint64_t now) {
  for (int32_t reg : rows)
    if (registration_is_live(reg, now)) out.push_back(reg);
}

void append_live_index(resultset& out, const str& user, const str& event, uint64_t now) {
  for (int32_t idx : regidx.select2(col_regidx_user, user, col_regidx_event, event)) {
    const int32_t reg = regidx.get(idx, col_regidx_reg).to_int();
    if (reg > 0 && registration_is_live(reg, now)) out.push_back(reg);
  }
}

}  // namespace

bool registration_is_live(int32_t registration, uint64_t now) {
  const str date = registrations.get(registration, col_registrations_date);
  if (date.empty()) return true;
  // In 64 bits throughout: a damaged expiry far from now must not wrap
  // into a live or dead row by accident.
  const int64_t diff_ns = static_cast<int64_t>(time_from_hex(date) - now);
  const int64_t diff_s = (diff_ns + 500000000) / 1000000000;
  if (diff_s >= 0) return true;
  delete_registration(registration);
  return false;
}

uint32_t get_cfr_user(uint32_t account) {
  const int32_t id = static_cast<int32_t>(account);
  if (!is_extension(id)) return account;
  const str cfr = get_account_setting(id, str("cfr"));
  if (cfr.empty()) return account;
  const int32_t target = find_account(user_domain(id), cfr);
  return target != 0 ? static_cast<uint32_t>(target) : account;
}

user_contacts get_user_push_contacts(uint32_t account) {
  const uint64_t now = now_ns();
  user_contacts out;
  std::set<str> app_call_ids;
  const str none;
  // The hot-desking target's SIP phones ring for the user; its browser
  // clients never do.
  for (int32_t reg : registrations.select2(col_registrations_tuser, id_text(get_cfr_user(account)),
                                           col_registrations_event, none)) {
    if (registration_is_live(reg, now) && !is_webrtc(reg)) out.regs.push_back(reg);
  }
  for (int32_t reg : registrations.select2(col_registrations_tuser, id_text(account), col_registrations_event, none)) {
    if (!registration_is_live(reg, now) || !is_webrtc(reg)) continue;
    out.regs.push_back(reg);
    const str call_id = registrations.get(reg, col_registrations_callid);
    app_call_ids.insert(call_id);
    if (fcmregs.find(col_fcmregs_token, call_id) != 0) out.app_regs.push_back(reg);
  }
  const int32_t id = static_cast<int32_t>(account);
  if (is_extension(id) && get_account_setting(id, str("euse")).equals_cstring("teams")) out.teams.push_back(id);
  if (account == 0) return out;
  for (int32_t row : fcmregs.select(col_fcmregs_user, id_text(account))) {
    const str token = fcmregs.get(row, col_fcmregs_token);
    if (app_call_ids.count(token) == 0) {
      out.tokens.push_back(row);
      continue;
    }
    // The app is connected over WebRTC right now: no need to wake it.
    const int32_t domain = user_domain(id);
    const bool system = should_log(log_cat_app, 8);
    const bool own = domain > 0 && should_log_domain(log_cat_app, 8, domain);
    if (!system && !own) continue;
    const str text = str::format("Skipping token %s for %s", fmt_str(token), fmt_str(user_name(id)));
    if (system) log_add_message_global(log_cat_app, 8, domain, text, empty_str);
    if (own) log_add_message_domain(log_cat_app, 8, domain, text, empty_str);
  }
  return out;
}

user_contacts get_subscriptions_for_target(uint32_t domain, const str& target, const str& event) {
  const uint64_t now = now_ns();
  user_contacts out;
  append_live(out.regs,
              registrations.select3(col_registrations_domain, id_text(domain), col_registrations_tuser, target,
                                    col_registrations_event, event),
              now);
  append_live_index(out.regs, target, event, now);
  return out;
}

user_contacts get_user_subscriptions(uint32_t account, const str& event) {
  const uint64_t now = now_ns();
  user_contacts out;
  // A phone subscribes to its own mailbox, so there the account is the sender.
  const str& column = event.equals_cstring("message-summary") ? col_registrations_fuser : col_registrations_tuser;
  for (int32_t reg : registrations.select2(column, id_text(account), col_registrations_event, event)) {
    if (!registration_is_live(reg, now)) continue;
    out.regs.push_back(reg);
    if (event.empty() && is_app_registration(reg)) out.app_regs.push_back(reg);
  }
  append_live_index(out.regs, id_text(account), event, now);
  return out;
}
