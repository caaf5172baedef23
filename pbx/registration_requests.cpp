#include "pbx/registration_requests.h"

#include <algorithm>

#include "bus/setting_numbers.h"
#include "cti/csta_events_standin.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/accounts/permissions.h"
#include "db/accounts/registrations.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/name_addr.h"
#include "foundation/run_mutexes.h"
#include "foundation/time_text.h"
#include "foundation/uri.h"
#include "pbx/call_authentication.h"
#include "pbx/cdr_lastcall_standin.h"
#include "pbx/dialog_notify_standin.h"
#include "pbx/feature_events.h"
#include "pbx/mac_registrations.h"
#include "pbx/mailbox_events_standin.h"
#include "pbx/registration_events_standin.h"
#include "pbx/registration_history.h"
#include "pbx/registration_notices.h"
#include "pbx/registration_permissions.h"
#include "pbx/user_accessors.h"
#include "pbx/routing_log.h"
#include "pbx/user_contacts.h"
#include "provisioning/feature_code_lamps_standin.h"
#include "provisioning/mac_leases_standin.h"
#include "scripting/account_scripts_standin.h"
#include "server/access_list.h"
#include "system/account_log_standin.h"
#include "system/registration_statistics_standin.h"
#include "web/connection_timeout_standin.h"
#include "web/plug_and_play_standin.h"

int32_t registration_min_expires = 0;
int32_t registration_max_expires = 0;

namespace {

const str blanks(" \t\r\n");

// What steps of the decision learn about the request on the way.
struct reg_context {
  explicit reg_context(const registration_request_data& record) : r(record) {}
  const registration_request_data& r;
  str event;
  int32_t sender_domain = 0;
  int32_t sender = 0;
  int32_t target_domain = 0;
  int32_t target = 0;
  str target_text;
  str feature_code;
  int32_t requested = 0;  // the expires field read as a number
};

void answer(const reg_context& c, int32_t code, const char* reason, int32_t expires) {
  post_register_response(c.r, c.r.cseq, code, str(reason), expires);
}

int32_t setting_int(int index) { return ctrl_read_registry(index).to_int(); }
bool setting_true(int index) { return ctrl_read_registry(index).equals_cstring("true"); }

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool is_known_event(const str& event) {
  return event.empty() || event.equals_cstring("message-summary") || event.equals_cstring("dialog") ||
         event.equals_cstring("as-feature-event");
}

void access_list_for(const registration_request_data& r, int32_t expiry, const str& comment) {
  if (r.source.port == 0 || r.source.address.empty() || expiry < 1) return;
  const int32_t bits = 8 * r.source.address.length() + 16;
  const int32_t list = r.transport.equals_cstring("udp") ? access_sip_udp : access_sip_tcp;
  access_list_add(r.source, bits, true, list, expiry, comment);
}

str source_text(const registration_request_data& r) {
  return str::format("%s:%s", fmt_str(r.transport), fmt_str(r.source.to_string()));
}

// A phone that registers under its MAC address while provisioning holds a
// lease for it: kept in memory, not in the table.
bool mac_device_registration(reg_context& c, const str& user) {
  if (user.length() != 12 || !c.event.empty()) return false;
  const str mac = hex_decode(user);
  if (mac.length() != 6 || !has_mac_lease(mac)) return false;
  const int32_t expiry = setting_int(reg_min_expires);
  answer(c, 200, "Ok", expiry);
  mac_registration& entry = mac_registrations[user];
  arm_mac_registration_expiry(entry, user, static_cast<uint32_t>(std::max(expiry, 0)) + 10);
  entry.call_id = c.r.call_id;
  entry.user_agent = c.r.user_agent;
  entry.address = ip_adr_to_string(c.r.source.address, true);
  // The lease vouches for a device, not for an address it may come from
  // later: no access-list entry is opened on its strength.
  const int32_t row = macs.find(col_macs_adr, user);
  if (row > 0 && macs.get(row, col_macs_check_sync).equals_cstring("false")) {
    macs.set(row, col_macs_check_sync, str("true"), true, true);
    send_check_sync(entry);
  }
  return true;
}

// The feature-code columns of a domain, in the order in which they are tried.
const str* const feature_code_columns[] = {&col_domains_code_intercom, &col_domains_code_dndt,
                                           &col_domains_code_c3,       &col_domains_code_govm,
                                           &col_domains_code_agent_toggle, &col_domains_code_pickup,
                                           &col_domains_code_cfat};

void resolve_feature_code(reg_context& c, const str& to_user) {
  for (const str* column : feature_code_columns) {
    const str code = domains.get(c.target_domain, *column);
    if (code.empty() || to_user.length() < code.length() || to_user.left(code.length()) != code) continue;
    c.feature_code = code;
    c.target_text = code;
    c.target = find_account(c.target_domain, to_user.substr_from(code.length()));
    if (column == &col_domains_code_agent_toggle) {
      c.target_text = c.target == 0
                          ? str::format("%s%d", fmt_str(code), fmt_int(c.sender))
                          : str::format("%s%d:%d", fmt_str(code), fmt_int(c.target), fmt_int(c.sender));
    } else if (column == &col_domains_code_cfat) {
      c.target_text = str::format("%s%d", fmt_str(code), fmt_int(c.sender));
    } else if (c.target != 0) {
      c.target_text = str::format("%s%d", fmt_str(code), fmt_int(c.target));
    }
    break;
  }
  log_routing(c.target_domain, log_cat_register, 9, [&] {
    return str::format("Registering starcode %s to %s", fmt_str(to_user), fmt_str(c.target_text));
  });
}

// A phone registering for another account would take that account's calls:
// only a permission that the domain grants explicitly (a "pickup" group of
// the domain naming the sender) allows it.
bool may_register_for(int32_t sender, int32_t target) {
  if (target == 0 || target == sender) return true;
  return domain_grants_permission(user_domain(sender), str("pickup")) &&
         account_has_permission_to(sender, target, str("pickup"));
}

// Steps 4 to 6: the target and the checks. False when answered.
bool resolve_target(reg_context& c) {
  if (account_is_disabled(c.sender)) {
    answer(c, 404, "Not Found", 0);
    return false;
  }
  name_addr to(c.r.to);
  uri& to_uri = to.get_uri();
  c.target_domain = find_domain(to_uri.get_host());
  const str to_user = to_uri.user_or_number();
  c.target = find_account(c.target_domain, to_user);
  if (c.target != 0) c.target_text = str::str_int(c.target);
  else if (to_user.length() > 0 && to_user.at(0) == '*') resolve_feature_code(c, to_user);
  if (c.target_text.empty()) {
    answer(c, 404, "Not Found", 0);
    return false;
  }
  if (c.sender_domain != c.target_domain) {
    answer(c, 403, "Forbidden", 0);
    return false;
  }
  if (!users.get(c.sender, col_users_type).equals_cstring("extensions")) {
    answer(c, 404, "Registration Not Possible", 0);
    return false;
  }
  if (c.event.equals_cstring("dialog") && (c.target == 0 || !may_watch_account(c.target, c.sender))) {
    answer(c, 403, "Forbidden", 0);
    return false;
  }
  if (c.event.empty() && !may_register_for(c.sender, c.target)) {
    answer(c, 403, "Forbidden", 0);
    return false;
  }
  return true;
}

// Step 8: Contact "*" removes every row of the target and event.
void clear_all(reg_context& c) {
  if (c.requested != 0) {
    log_routing(c.target_domain, log_cat_register, 3,
                [] { return str("Registration: Cannot remove all registrations after a duration"); });
    answer(c, 200, "Ok", 0);
    return;
  }
  if (c.event.empty())
    registration_status_notice(c.sender, str("Account ") + user_name_addr(c.sender, str()) +
                                             str(" requested clearing of registration database"));
  resultset rows = registrations.select2(col_registrations_tuser, c.target_text, col_registrations_event, c.event);
  for (int32_t row : rows) delete_registration(row);
  answer(c, 200, "Ok", 0);
}

int32_t find_row(const reg_context& c) {
  const registration_request_data& r = c.r;
  if (!r.instance.empty()) {
    const int32_t row = registrations.find2(col_registrations_instance, r.instance, col_registrations_event, c.event);
    if (row > 0 && registrations.get(row, col_registrations_tuser) == c.target_text) return row;
  }
  if (!r.call_id.empty()) {
    const int32_t row = registrations.find2(col_registrations_callid, r.call_id, col_registrations_event, c.event);
    if (row > 0) return row;
  }
  return registrations.find3(col_registrations_tuser, c.target_text, col_registrations_contact, r.contact,
                             col_registrations_event, c.event);
}

// The registration limit of the target: the system's, else the domain's,
// else the sender's own setting; -1 for none.
int32_t registration_limit(const reg_context& c) {
  str limit = ctrl_read_registry(reg_max_regs);
  const str domain_limit = domains.get(c.target_domain, col_domains_max_regs);
  if (domain_limit.is_number()) limit = domain_limit;
  const str account_limit = get_account_setting(c.sender, str("max_regs"));
  if (account_limit.is_number()) limit = account_limit;
  return limit.is_number() ? limit.to_int() : -1;
}

void record_counts(const reg_context& c, uint64_t t) {
  const str none;
  record_registrations_subscriptions(t, registrations.size(), registrations.count(col_registrations_event, none));
  const str d = str::str_int(c.sender_domain);
  record_domain_registrations_subscriptions(t, c.sender_domain, registrations.count(col_registrations_domain, d),
                                            registrations.count2(col_registrations_domain, d,
                                                                 col_registrations_event, none));
  const str a = str::str_int(c.sender);
  record_account_registrations_subscriptions(t, c.sender, registrations.count(col_registrations_fuser, a),
                                             registrations.count2(col_registrations_fuser, a,
                                                                  col_registrations_event, none));
}

void write_cells(const reg_context& c, int32_t row) {
  const registration_request_data& r = c.r;
  auto set = [row](const str& column, const str& value) { registrations.set(row, column, value, false, false); };
  set(col_registrations_domain, str::str_int(c.sender_domain));
  set(col_registrations_from, r.from);
  set(col_registrations_to, r.to);
  set(col_registrations_fuser, str::str_int(c.sender));
  set(col_registrations_tuser, c.target_text);
  set(col_registrations_event, c.event);
  set(col_registrations_callid, r.call_id);
  set(col_registrations_instance, r.instance);
  set(col_registrations_contact, r.contact);
  set(col_registrations_www, r.www_contact);
  set(col_registrations_user_agent, r.user_agent);
  set(col_registrations_un, r.user_name);
  set(col_registrations_adr, source_text(r));
  set(col_registrations_socket, r.connection);
}

void follow_up(const reg_context& c, int32_t row) {
  if (!c.r.body.empty() && c.event.equals_cstring("as-feature-event")) apply_feature_request(c.sender, row, c.r.body);
  if (c.event.equals_cstring("message-summary")) {
    publish_mailbox_state(c.sender, row);
  } else if (c.event.equals_cstring("as-feature-event")) {
    if (c.target != 0) send_feature_event(c.target, true, true, true, true, row);
  } else if (c.event.equals_cstring("dialog")) {
    const str toggle = domains.get(c.sender_domain, col_domains_code_agent_toggle);
    if (c.feature_code.empty()) notify_dialog_state(c.target, row);
    else if (c.feature_code == toggle) notify_feature_code_state(c.sender, c.target_text, row);
    else notify_feature_code_state(c.target, c.feature_code, row);
  }
}

// Step 14: a provisioned phone that lacks a vendor, or is marked for it, is
// asked to load its configuration again.
void provisioning_check(const reg_context& c, int32_t row) {
  const int32_t mac = macs.find(col_macs_adr, c.r.user_name);
  if (c.r.user_name.empty() || mac <= 0) return;
  const str check = macs.get(mac, col_macs_check_sync);
  const bool no_vendor = macs.get(mac, col_macs_vendor).empty() && check.empty() &&
                         setting_true(reg_upgrade_check_sync);
  if (!no_vendor && !check.equals_cstring("false")) return;
  if (no_vendor)
    log_routing(c.sender_domain, log_cat_register, 4, [&] {
      return str::format("MAC %s has no vendor: Request device to reload configuration", fmt_str(c.r.user_name));
    });
  macs.set(mac, col_macs_check_sync, str("true"), true, true);
  send_to_registration(c.sender_domain, row, jsCheckSync(c.r.user_agent, false), str(), str());
  if (no_vendor) set_plug_and_play(c.sender, std::max(setting_int(reg_pnp_after), 1), web_session());
}

// Steps 9 to 14 for an expiry other than 0.
void store(reg_context& c, int32_t row) {
  const registration_request_data& r = c.r;
  if (c.event.empty()) {
    const str use = get_account_setting(c.sender, str("euse"));
    if (use.equals_cstring("noreg") || use.equals_cstring("mailbox") ||
        (use.equals_cstring("app") && !is_websocket_connection(r.connection))) {
      answer(c, 403, "Forbidden", c.requested);
      return;
    }
  }
  bool changed = false;
  bool new_registration = false;
  if (row > 0 && !c.event.empty() &&
      (registrations.get(row, col_registrations_from) != r.from || registrations.get(row, col_registrations_to) != r.to)) {
    registrations.set(row, col_registrations_from, r.from, false, false);
    registrations.set(row, col_registrations_to, r.to, false, false);
    changed = true;
    registration_status_notice(c.sender, str::format("Account %s changed tags for %s subscription",
                                                     fmt_str(user_name_addr(c.sender, str())), fmt_str(c.event)));
  }
  if (row <= 0) {
    const uint64_t t = now_ns();
    if (c.event.empty()) {
      const int32_t limit = registration_limit(c);
      const int32_t count = registrations.count2(col_registrations_tuser, c.target_text, col_registrations_event, str());
      if (limit >= 0 && count >= limit) {
        answer(c, 403, "Too Many Registrations", c.requested);
        return;
      }
      new_registration = true;
      add_max(reg_add_global, 1, t);
      add_max(domain_radd[c.sender_domain], 1, t);
      add_max(account_radd[c.sender], 1, t);
    }
    ctrl_run_mutex.must_own("registration_request", 1);
    changed = true;
    row = registrations.create_row(false);
    record_counts(c, t);
    if (new_registration) {
      csta_dnd_event(c.sender_domain, c.sender, str("REGISTER"), str("true"));
      touch_lastcall(c.sender);
    }
  }
  ctrl_run_mutex.must_own("registration_request", 2);
  int32_t min = setting_int(reg_min_expires);
  if (min < 1) min = 30;
  int32_t max = setting_int(reg_max_expires);
  if (max < min) max = min;
  registration_min_expires = min;
  registration_max_expires = max;
  int32_t expiry = granted_expiry(c.event, c.requested, min, max);
  if (name_addr(r.contact).get_uri().get_parameter(str("wrtc")).equals_cstring("true")) expiry = 86400;
  write_cells(c, row);
  write_registration_expiry(row, expiry);
  keep_connection_open(r.connection, expiry);
  if (changed) registrations.set(row, col_registrations_start, time_to_hex(registration_clock_ns()), false, false);
  if (new_registration) {
    const str from = source_text(r);
    registration_status_notice(c.sender, str::format("Account %s is registering a new contact from %s:%s",
                                                     fmt_str(user_name(c.sender)), fmt_str(r.transport),
                                                     fmt_str(r.source.to_string())));
    add_registration_history(c.sender, now_ms(), true, r.user_agent, from, r.contact,
                             static_cast<int32_t>(get_user_push_contacts(static_cast<uint32_t>(c.sender)).regs.size()));
    if (get_account_setting(c.sender, str("syslog")).equals_cstring("true"))
      account_log_add(c.sender, r.source.to_string());
  }
  answer(c, 200, "Ok", expiry);
  access_list_for(r, expiry, str::format("REGISTER %s", fmt_str(user_address(c.sender))));
  follow_up(c, row);
  if (new_registration) provisioning_check(c, row);
}

void remove(reg_context& c, int32_t row) {
  if (row > 0) {
    delete_registration(row);
    if (c.target != 0) csta_dnd_event(c.target_domain, c.target, str("REGISTER"), str("false"));
    if (c.event.empty())
      registration_status_notice(c.sender, str("Account ") + user_name_addr(c.sender, str()) +
                                               str(" is removing a registration"));
  }
  answer(c, 200, "Ok", 0);
}

}  // namespace

int32_t granted_expiry(const str& event, int64_t requested, int32_t min, int32_t max) {
  if (event.empty()) return clamp32(std::min<int64_t>(std::max<int64_t>(requested, min), max));
  if (event.equals_cstring("message-summary") || event.equals_cstring("as-feature-event"))
    return clamp32(std::min<int64_t>(std::max<int64_t>(requested, 5 * static_cast<int64_t>(min)),
                                     5 * static_cast<int64_t>(max)));
  return std::max(setting_int(reg_sub_expires), min);
}

void write_registration_expiry(int32_t row, int32_t expiry) {
  const int64_t grace = expiry > 0 ? setting_int(reg_reg_grace) : 0;
  const int64_t seconds = static_cast<int64_t>(expiry) + grace;
  registrations.set(row, col_registrations_date,
                    time_to_hex(now_ns() + static_cast<uint64_t>(seconds * 1000000000)), false, false);
  if (setting_true(reg_save_registration))
    registrations.set(row, col_registrations_ad,
                      format_time_ms(now_ms() + static_cast<uint64_t>(seconds * 1000)), true, false);
}

void keep_connection_open(const str& connection_tag, int32_t seconds) {
  const str kind = connection_tag.field(0, ':');
  str number;
  if (kind.equals_cstring("tcp") || kind.equals_cstring("tls")) number = connection_tag.field(1, ':');
  else if (kind.equals_cstring("ttc") || kind.equals_cstring("ttl")) number = connection_tag.field(2, ':');
  if (number.empty() || number.length() > 10) return;
  for (int32_t i = 0; i < number.length(); ++i)
    if (number.at(i) < '0' || number.at(i) > '9') return;
  const int64_t id = number.to_int64();
  if (id < 0 || id > UINT32_MAX) return;
  auto it = connection_table.find(static_cast<uint32_t>(id));
  if (it == connection_table.end()) return;
  connection_raise_timeout(it->second, clamp32(static_cast<int64_t>(seconds) + 15));
}

void registration_request(const registration_request_data& record) {
  reg_context c(record);
  c.event = record.event.field(0, ';').trim_set(blanks).to_lower();
  if (!is_known_event(c.event)) {
    answer(c, 489, "Bad Event", 0);
    return;
  }
  name_addr from(record.from);
  uri& from_uri = from.get_uri();
  const str host = from_uri.get_host();
  const str user = from_uri.user_or_number();
  c.sender_domain = find_domain(host);
  c.sender = find_account(c.sender_domain, user);
  if (c.sender == 0) {
    if (mac_device_registration(c, user)) return;
    answer(c, 404, "Not Found", 0);
    if (domains.row_count() == 1 && c.sender_domain == 0 && should_log(log_cat_register, 5))
      log_add_message_global(log_cat_register, 5, 0,
                             str::format("You have only one domain and the domain %s cannot be found, consider "
                                         "using \"localhost\" as the domain name",
                                         fmt_str(host)),
                             empty_str);
    return;
  }
  if (!resolve_target(c)) return;
  if (!record.expires.is_number())
    log_routing(c.target_domain, log_cat_register, 3, [&] {
      return str::format("Registration: Cannot handle expiration %s", fmt_str(record.expires));
    });
  c.requested = record.expires.to_int();
  if (record.contact.equals_cstring("*")) {
    clear_all(c);
    return;
  }
  const int32_t row = find_row(c);
  if (c.requested == 0) remove(c, row);
  else store(c, row);
}
