#include <vector>

#include "cti/csta_events_standin.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/accounts/passwords.h"
#include "db/accounts/registrations.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "mail/account_email_standin.h"
#include "mail/email_index_standin.h"
#include "pbx/acd_agents_standin.h"
#include "pbx/feature_code_standin.h"
#include "pbx/mailbox_events_standin.h"
#include "pbx/presence_standin.h"
#include "pbx/registration_upkeep.h"
#include "pbx/registration_credentials.h"
#include "pbx/user_accessors.h"
#include "pbx/call_lookup.h"
#include "pbx/wakeup_elements_standin.h"
#include "scripting/eani_event_standin.h"
#include "system/account_log_standin.h"
#include "web/phone_number_standin.h"
#include "web/user_caches_standin.h"

namespace {

const char answer_ok[] = "ok";
const char answer_reused[] = "reused";
const char answer_none[] = "none";

// One extension's change, as the side effects need it.
struct extension_change {
  int32_t account;
  int32_t sub_id;
  int32_t domain;
  const str& column;
  const str& old_value;
  const str& new_value;
};

void log_password_reuse(int32_t account, int32_t domain, const char* fmt) {
  if (should_log(log_cat_general, 3)) {
    log_add_message_global(log_cat_general, 3, domain, str::format(fmt, fmt_str(user_name(account))),
                           str());
  }
  if (domain > 0 && should_log_domain(log_cat_general, 3, domain)) {
    log_add_message_domain(log_cat_general, 3, domain,
                           str::format(fmt, fmt_str(user_name(account))), str());
  }
}

// Table cells is not stored: it is rebuilt from cell_dis and cell_in on
// every write of either, so an unchanged list still refills it.
void rebuild_cell_numbers(int32_t account, int32_t sub_id, int32_t domain, const str& column,
                          const str& value) {
  str user = str::str_int(account);
  cells.delete_where(str("user"), user);
  bool is_dis = column.equals_cstring("cell_dis");
  str lists[2] = {is_dis ? value : extensions.get(sub_id, str("cell_dis")),
                  is_dis ? extensions.get(sub_id, str("cell_in")) : value};
  for (int list = 0; list < 2; list++) {
    for (const str& word : split_to_vector(lists[list], ' ')) {
      int32_t id = cells.create_row(false);
      cells.set(id, str("number"), clean_phone_number(domain, word), false, false);
      cells.set(id, str("out"), str(list == 0 ? "true" : "false"), false, false);
      cells.set(id, str("user"), user, true, true);
    }
  }
}

// A wake-up time moves with its setting: the pending call goes, and a new
// one is scheduled for the next occurrence of the new time.
void move_wakeup(int32_t account, int32_t sub_id, const str& normalized) {
  static const str kind("wakeup");
  if (!extensions.get(sub_id, kind).empty()) remove_wakeup_elements(account, kind);
  if (normalized.empty()) return;
  add_wakeup_element(next_wakeup_time(normalized, account_timezone(account)), account, kind,
                     str(), str());
}

void update_log_capture(int32_t account, const str& value) {
  bool capture = value.equals_cstring("true");
  resultset rows = registrations.select(str("fuser"), str::str_int(account));
  for (int32_t id : rows) {
    if (!registrations.get(id, str("event")).empty()) continue;
    std::vector<str> parts = split_str(registrations.get(id, str("adr")), ':');
    if (parts.size() < 3) continue;
    std::vector<str> middle(parts.begin() + 1, parts.end() - 1);
    str key = parse_ip_adr(join_vector(middle, ':'));
    if (capture) {
      account_log_add(account, key);
    } else {
      account_log_remove(account, key);
    }
  }
}

void notify_redirect_target(const extension_change& c) {
  int32_t target = find_account(c.domain, c.new_value.empty() ? c.old_value : c.new_value);
  if (target == 0) return;
  notify_user_event(target, 0, str("message-summary"), str("application/simple-message-summary"),
                    message_summary_body(target));
  resync_account_phones(target);
  notify_extension_status(c.account, 1, 0);
}

void forwarding_changed(const extension_change& c, bool immediate, bool busy, bool no_answer) {
  send_feature_event(c.account, false, immediate, busy, no_answer, 0);
  csta_dnd_event(c.domain, c.account, c.column, c.new_value);
}

void run_change_effect(const extension_change& c) {
  const str& column = c.column;
  if (column.equals_cstring("password")) {
    add_password_history(c.sub_id, str("sip_hist"), c.new_value);
    push_registration_credentials(c.account);
  } else if (column.equals_cstring("web_pass")) {
    add_password_history(c.sub_id, str("web_hist"), c.new_value);
    extensions.set(c.sub_id, str("web_recover"), str(), true, true);
  } else if (column.equals_cstring("first_name") || column.equals_cstring("display_name") ||
             column.equals_cstring("siptrans")) {
    resync_account_phones(c.account);
  } else if (column.equals_cstring("cfr")) {
    notify_redirect_target(c);
  } else if (column.equals_cstring("syslog")) {
    update_log_capture(c.account, c.new_value);
  } else if (column.equals_cstring("vm_indicator")) {
    publish_mailbox_state(c.account, 0);
  } else if (column.equals_cstring("cfa")) {
    set_feature_code_state(c.account, domains.get(c.domain, str("code_cfat")), !c.new_value.empty());
    forwarding_changed(c, true, false, false);
  } else if (column.equals_cstring("cfb")) {
    forwarding_changed(c, false, true, false);
  } else if (column.equals_cstring("cfn") || column.equals_cstring("cfn_timeout")) {
    forwarding_changed(c, false, false, true);
  } else if (column.equals_cstring("pickups")) {
    update_pickup_groups(c.domain, c.account);
  } else if (column.equals_cstring("email_address")) {
    unregister_account_email_addresses(c.account, c.old_value);
    register_account_email_addresses(c.account, c.new_value);
  } else if (column.equals_cstring("eani")) {
    eani_change_event(c.domain, c.account, c.new_value, 1);
  } else if (column.equals_cstring("include_local")) {
    adrbook_cache_invalidate(c.account);
  }
}

str set_other_type(int32_t account, const str& type, int32_t sub_id, const str& column,
                   const str& value) {
  table* settings = account_type_table(type);
  if (settings != nullptr && table_has_column(*settings, column)) {
    settings->set(sub_id, column, value, true, true);
    return str(answer_ok);
  }
  if (!table_has_column(users, column)) return str(answer_none);
  users.set(account, column, value, true, true);
  return str(answer_ok);
}

// A column both tables have (dial_plan) lives in users for extensions; a
// value left in the extensions cell by older data is dropped with the
// first write, so the reader never falls back to a stale value.
str set_extension_users_column(int32_t account, int32_t sub_id, const str& column,
                               const str& value) {
  users.set(account, column, value, true, true);
  if (table_has_column(extensions, column) && !extensions.get(sub_id, column).empty()) {
    extensions.set(sub_id, column, str(), true, true);
  }
  if (column.equals_cstring("sani")) rebuild_sani_index();
  return str(answer_ok);
}

str set_extension_column(int32_t account, int32_t sub_id, const str& column, const str& value) {
  if (column.equals_cstring("agent_login")) {
    if (value.equals_nocase_cstring("true")) {
      acd_login_all(account);
    } else {
      acd_logout_all(account, false);
    }
    return str(answer_ok);
  }
  if (!table_has_column(extensions, column)) return str(answer_none);
  str old_value = extensions.get(sub_id, column);
  int32_t domain = user_domain(account);
  str new_value = value;
  if (column.equals_cstring("cell_dis") || column.equals_cstring("cell_in")) {
    rebuild_cell_numbers(account, sub_id, domain, column, value);
  } else if (column.equals_cstring("password")) {
    if (password_in_history(sub_id, str("sip_hist"), value)) {
      log_password_reuse(account, domain,
                         "SIP password for user %s was used before, please choose another password");
      return str(answer_reused);
    }
  } else if (column.equals_cstring("web_pass")) {
    if (password_in_history(sub_id, str("web_hist"), value)) {
      log_password_reuse(account, domain,
                         "Web password for user %s was used before, please choose another password");
      return str(answer_reused);
    }
  } else if (column.equals_cstring("pcap")) {
    new_value = capture_setting_for_storage(value);
  } else if (column.equals_cstring("wakeup")) {
    new_value = normalize_wakeup_time(value);
    move_wakeup(account, sub_id, new_value);
  }
  if (new_value == old_value) return str(answer_ok);
  extensions.set(sub_id, column, new_value, true, true);
  run_change_effect({account, sub_id, domain, column, old_value, new_value});
  return str(answer_ok);
}

}  // namespace

str normalize_wakeup_time(const str& value) {
  if (value.empty()) return str();
  str hour;
  str minutes;
  int32_t colon = value.find_char(':');
  if (colon >= 0) {
    hour = value.left(colon);
    minutes = value.substr_from(colon + 1);
    int32_t next = minutes.find_char(':');
    if (next >= 0) minutes = minutes.left(next);
  } else if (value.length() == 3) {
    hour = value.left(1);
    minutes = value.right(2);
  } else {
    hour = value.left(2);
    minutes = value.right(2);
  }
  return str::format("%d:%s", fmt_int(hour.to_int()), fmt_str(str::str_int(minutes.to_int(), 2)));
}

str set_account_setting(int32_t account, const str& column, const str& value) {
  if (account == 0 || !users.row_exists(account)) return str(answer_none);
  str type = users.get(account, str("type"));
  int32_t sub_id = users.get(account, str("id")).to_int();
  if (!type.equals_cstring("extensions")) return set_other_type(account, type, sub_id, column, value);
  if (!extensions.row_exists(sub_id)) return str(answer_none);
  if (table_has_column(users, column)) return set_extension_users_column(account, sub_id, column, value);
  return set_extension_column(account, sub_id, column, value);
}
