#include "db/accounts/account_json.h"

#include "db/accounts/account_actions.h"
#include "db/accounts/account_kinds.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/dial_plan_form.h"
#include "db/accounts/lookup.h"
#include "db/accounts/passwords.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/passwords.h"
#include "foundation/str_util.h"
#include "foundation/time_text.h"
#include "pbx/registration_events_standin.h"
#include "pbx/user_accessors.h"
#include "web/web_session_standin.h"
#include "pbx/user_contacts.h"

namespace {

const str type_extensions("extensions");

// One credential of an extension: where it is stored, the word that names it
// in the event log, and which test and generator apply.
struct credential {
  const str* column;
  const char* word;
  bool is_pin;
};

const credential credentials[] = {
    {&col_extensions_password, "SIP", false},
    {&col_extensions_web_pass, "HTTP", false},
    {&col_extensions_mb_pin, "PIN", true},
};

bool credential_passes(const credential& c, const str& value) {
  return c.is_pin ? check_pin_strength(value) : check_password_strength(value);
}

// Whole seconds (halves up) between now and the time of a cell of 16 hex
// digits, forward to a later cell or back from an earlier one; 0 for an
// empty cell.
int seconds_between(uint64_t now, const str& cell, bool cell_is_later) {
  if (cell.empty()) return 0;
  const uint64_t t = time_from_hex(cell);
  return cell_is_later ? ns_diff_s(t, now) : ns_diff_s(now, t);
}

}  // namespace

void secure_extension(int32_t account, const web_session& session) {
  const int32_t row = users.get(account, col_users_id).to_int();
  bool failed[3];
  std::vector<str> words;
  for (size_t k = 0; k < 3; k++) {
    const credential& c = credentials[k];
    failed[k] = !credential_passes(c, extensions.get(row, *c.column));
    if (failed[k]) words.push_back(str(c.word));
  }
  if (words.empty()) {
    log_account_line(log_cat_app, 5, user_domain(account),
                     str::format("User %s already has secure password and PIN",
                                 fmt_str(user_address(account))));
    return;
  }
  extlog_add(account, session,
             str::format("Secure extension by settings passwords and PIN (%s)",
                         fmt_str(join_vector(words, ' '))));
  for (size_t k = 0; k < 3; k++) {
    if (!failed[k]) continue;
    const credential& c = credentials[k];
    set_account_setting(account, *c.column, c.is_pin ? random_digits() : random_password());
  }
}

int32_t count_domain_push_contacts(int32_t domain) {
  int32_t total = 0;
  resultset accounts = select_enabled_accounts(col_users_domain, str::str_int(domain));
  for (int32_t account : accounts)
    if (is_extension(account)) total += static_cast<int32_t>(get_user_push_contacts(static_cast<uint32_t>(account)).regs.size());
  return total;
}

bool account_setting_is_secure_password(int32_t account, const str& setting) {
  if (account == 0) return false;
  return check_password_strength(get_account_setting(account, setting));
}

bool account_setting_is_secure_pin(int32_t account, const str& setting) {
  if (account == 0) return false;
  return check_pin_strength(get_account_setting(account, setting));
}

void messages_json(int32_t account, std::vector<str>& out) {
  out.push_back(str("["));
  if (is_extension(account)) {
    bool first = true;
    resultset ids = messages.select(col_messages_user, str::str_int(account));
    for (int32_t id : ids) {
      out.push_back(str::format(
          "%s{\"id\":%j,\"type\":%j,\"from\":%j,\"to\":%j,\"start\":%j,\"duration\":%j,"
          "\"new\":%j,\"attribute\":%j}",
          fmt_cstring(first ? "" : ",\n"), fmt_int(id), fmt_str(messages.get(id, col_messages_type)),
          fmt_str(messages.get(id, col_messages_from)), fmt_str(messages.get(id, col_messages_to)),
          fmt_str(messages.get(id, col_messages_start)),
          fmt_int(messages.get(id, col_messages_duration).to_int()),
          fmt_str(messages.get(id, col_messages_new)),
          fmt_str(messages.get(id, col_messages_urgent))));
      first = false;
    }
  }
  out.push_back(str("]"));
}

void trunk_list_json(int32_t domain, std::vector<str>& out) {
  out.push_back(str("["));
  resultset ids;
  domain_active_trunks(domain, ids);
  bool first = true;
  for (int32_t id : ids) {
    out.push_back(str::format("%s{\"id\":%j,\"name\":%j}", fmt_cstring(first ? "" : ","),
                              fmt_int(id), fmt_str(trunks.get(id, col_trunks_name))));
    first = false;
  }
  out.push_back(str("]"));
}

namespace {

// ["name1","name2"] of the account's aliases in id order.
str alias_array(int32_t account) {
  str list("[");
  bool first = true;
  resultset ids = user_alias.select(col_user_alias_user, str::str_int(account));
  for (int32_t id : ids) {
    list += str::format("%s%j", fmt_cstring(first ? "" : ","),
                        fmt_str(user_alias.get(id, col_user_alias_name)));
    first = false;
  }
  list.append_char(']');
  return list;
}

}  // namespace

void extension_list_json(int32_t domain, std::vector<str>& out) {
  out.push_back(str("["));
  bool first = true;
  resultset ids = users.select2(col_users_domain, str::str_int(domain), col_users_type,
                                type_extensions);
  for (int32_t account : ids) {
    const int32_t row = users.get(account, col_users_id).to_int();
    out.push_back(str::format(
        "%s{\"id\":%j,\"first_name\":%j,\"display_name\":%j,\"mb_enable\":%j,\"fax\":%j,"
        "\"email_address\":%j,\"euse\":%j,\"tz\":%j,\"alias\":%s,\"credit\":%j,\"acdani\":%j,"
        "\"ani\":%j,\"epid\":%j,\"dial_plan\":%j,\"disabled\":%j}",
        fmt_cstring(first ? "" : ","), fmt_int(account),
        fmt_str(extensions.get(row, col_extensions_first_name)),
        fmt_str(extensions.get(row, col_extensions_display_name)),
        fmt_str(extensions.get(row, col_extensions_mb_enable)),
        fmt_str(extensions.get(row, col_extensions_fax)),
        fmt_str(extensions.get(row, col_extensions_email_address)),
        fmt_str(extensions.get(row, col_extensions_euse)),
        fmt_str(extensions.get(row, col_extensions_tz)), fmt_str(alias_array(account)),
        fmt_str(users.get(account, col_users_credit)), fmt_str(users.get(account, col_users_acdani)),
        fmt_str(users.get(account, col_users_ani)), fmt_str(users.get(account, col_users_epid)),
        fmt_str(users.get(account, col_users_dial_plan)),
        fmt_str(users.get(account, col_users_disabled))));
    first = false;
  }
  out.push_back(str("]"));
}

void registration_list_json(int32_t domain, std::vector<str>& out) {
  resultset ids = registrations.select2(col_registrations_domain, str::str_int(domain),
                                        col_registrations_event, empty_str);
  const uint64_t now = now_ns();
  out.push_back(str("["));
  bool first = true;
  for (int32_t id : ids) {
    const int32_t account = registrations.get(id, col_registrations_fuser).to_int();
    out.push_back(str::format(
        "%s{\"id\":%j,\"user\":%j,\"ua\":%j,\"duration\":%j,\"total\":%j,\"www\":%j,"
        "\"contact\":%j,\"adr\":%j}",
        fmt_cstring(first ? "" : ","), fmt_int(account), fmt_str(user_name(account)),
        fmt_str(registrations.get(id, col_registrations_user_agent)),
        fmt_int(seconds_between(now, registrations.get(id, col_registrations_date), true)),
        fmt_int(seconds_between(now, registrations.get(id, col_registrations_start), false)),
        fmt_str(registrations.get(id, col_registrations_www)),
        fmt_str(registrations.get(id, col_registrations_contact)),
        fmt_str(registrations.get(id, col_registrations_adr))));
    first = false;
  }
  out.push_back(str("]"));
}
