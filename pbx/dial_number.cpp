#include "pbx/dial_number.h"

#include <vector>

#include "bus/post_in_dialog.h"
#include "db/accounts/account_kinds.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/name_addr.h"
#include "pbx/adrbook_names.h"
#include "pbx/adrbook_standin.h"
#include "pbx/account_state_standin.h"
#include "pbx/acd_agents_standin.h"
#include "pbx/acd_cobj_standin.h"
#include "pbx/alert_cobj_standin.h"
#include "pbx/attendant_cobj_standin.h"
#include "pbx/attendant_support_standin.h"
#include "pbx/call_connect.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/trunks/co_lines.h"
#include "pbx/user_accessors.h"
#include "pbx/cobj_stage.h"
#include "pbx/dial_plan.h"
#include "pbx/conference_cobj_standin.h"
#include "pbx/dial_checks.h"
#include "pbx/extcall_cobj_standin.h"
#include "pbx/hoot_cobj_standin.h"
#include "pbx/hunt_cobj_standin.h"
#include "pbx/ivrnode_cobj_standin.h"
#include "pbx/mailbox_cobj_standin.h"
#include "pbx/mailbox_standin.h"
#include "pbx/presence_standin.h"
#include "pbx/soap/dialog_state.h"
#include "pbx/soap/media.h"
#include "pbx/srvflag_cobj_standin.h"
#include "pbx/star_codes.h"
#include "pbx/user_ani.h"
#include "provisioning/phone_display_standin.h"
#include "web/phone_number_standin.h"

namespace {

// Where the call object, its domain and its primary leg are, for the steps
// of one dialling.
struct dialling {
  int32_t cobj;
  int32_t domain;
  int32_t user;
  int32_t primary;  // leg row, 0 for none
  str port;         // the primary leg's id

  void show_identity(const str& identity) const { post_dialog_cid_set(port, identity); }
};

// A dial plan's `starcodes` entry passes the number to routing unchanged:
// the entry itself, or a prefix written with a trailing "*".
bool passes_through(const str& list, const str& number) {
  for (const str& entry : split_str(list, ' ')) {
    if (entry.empty()) continue;
    if (entry == number) return true;
    const int32_t stem = entry.length() - 1;
    if (entry.at(stem) == '*' && number.length() >= stem && number.left(stem) == entry.left(stem)) return true;
  }
  return false;
}

// "sip:<local form of the global number>@<domain>" with an optional display.
str number_identity(const dialling& d, const str& number, const str& display) {
  const str global = domain_global_number(d.domain, number);
  name_addr shown(uri::uri_from_fields(str("sip"), domain_local_number(d.domain, global), domain_name(d.domain),
                                       str()));
  if (!display.empty()) shown.set_display_name(display);
  return shown.compose();
}

void dial_mailbox(const dialling& d, int32_t mailbox, int32_t message_index, const str& target) {
  const int32_t skip = domains.get(d.domain, col_domains_mb_prefix).length();
  name_addr to(uri::uri_from_fields(str("sip"), target.substr_from(skip), domain_name(d.domain), str()));
  const str display = user_display_name(mailbox);
  if (!display.empty()) to.set_display_name(display);
  cobjs.set(d.cobj, col_cobjs_to, to.compose(), true, true);
  cobj_assign_user(d.cobj, mailbox, str("mailbox"), 0);
  set_unconditional_diversion(d.cobj, mailbox, str("unconditional"));
  {
    mailbox_cobj view(d.cobj, 0);
    view.start(0, message_index);
  }
  d.show_identity(user_name_addr(mailbox, str()));
}

void dial_outside(const dialling& d, const str& target) {
  const int32_t acd = users.get(d.user, col_users_acdani).to_int();
  if (account_is_acd(acd) && is_extension(d.user) && user_domain(acd) == d.domain &&
      acd_agent_logged_in(d.user, acd) && domains.get(d.domain, col_domains_assign_to_acd).equals_cstring("true")) {
    cobj_assign_user(d.cobj, acd, str("extcall"), 0);
    send_agent_connect_event(d.cobj, d.user);
    cobjs.set(d.cobj, col_cobjs_ia, str::str_int(d.user), true, true);
  } else {
    cobj_assign_user(d.cobj, d.user, str("extcall"), 0);
  }
  {
    extcall_cobj view(d.cobj, 0);
    view.start(target);
  }
  const int32_t entry = find_adrbook_entry(d.domain, d.user, domain_global_number(d.domain, target));
  d.show_identity(number_identity(d, target, entry != 0 ? adrbook_display_name(entry) : str()));
}

bool is_fax_number(int32_t domain, int32_t account, const str& target) {
  for (const str& entry : split_str(get_account_setting(account, str("fax")), ' '))
    if (!entry.empty() && target == clean_phone_number(domain, entry)) return true;
  return false;
}

void park_or_retrieve(const dialling& d, int32_t orbit, const str& number) {
  if (d.user == 0) return;
  log_call(d.domain, log_cat_app, 5,
           str::format("Call %d: Park or retrieve park orbit %s", fmt_int(d.cobj), fmt_str(number)));
  const int32_t parked = cobjs.find(col_cobjs_iu, str::str_int(orbit));
  const bool park = parked == 0 || parked == d.cobj;
  const str prefix = domains.get(d.domain, park ? col_domains_code_park : col_domains_code_retrieve);
  handle_star_code(d.cobj, d.primary, d.user, d.domain, prefix + number);
}

// The account's kind takes the call, by the account's type.
void start_account_kind(const dialling& d, int32_t account, int32_t alias, const str& target, const str& number) {
  const str type = users.get(account, col_users_type);
  if (type.equals_cstring("extensions")) {
    if (is_fax_number(d.domain, account, target)) {
      cobj_assign_user(d.cobj, account, str("mailbox"), 0);
      set_unconditional_diversion(d.cobj, account, str("unconditional"));
      mailbox_cobj(d.cobj, 0).receive_fax();
    } else {
      cobj_assign_user(d.cobj, 0, str("attendant"), alias);
      attendant_cobj(d.cobj, 0).incoming_call(account, 0, alias);
    }
  } else if (type.equals_cstring("attendants")) {
    cobj_assign_user(d.cobj, account, str("attendant"), alias);
    attendant_cobj(d.cobj, 0).incoming_call(0, 1, 0);
  } else if (type.equals_cstring("callingcards")) {
    cobj_assign_user(d.cobj, account, str("extcall"), alias);
    extcall_cobj(d.cobj, 0).start(str());
  } else if (type.equals_cstring("hunts")) {
    cobj_assign_user(d.cobj, account, str("hunt"), alias);
    hunt_cobj(d.cobj, 0).incoming_call(str());
  } else if (type.equals_cstring("conferences")) {
    cobj_assign_user(d.cobj, account, str("conference"), alias);
    conference_cobj(d.cobj, 0).start();
  } else if (type.equals_cstring("orbits")) {
    park_or_retrieve(d, account, number);
  } else if (type.equals_cstring("hoots")) {
    cobj_assign_user(d.cobj, account, str("hoot"), alias);
    hoot_cobj(d.cobj, 0).start();
  } else if (type.equals_cstring("acds")) {
    cobj_assign_user(d.cobj, account, str("acd"), alias);
    acd_cobj(d.cobj, 0).incoming_call(0);
  } else if (type.equals_cstring("srvflags")) {
    cobj_assign_user(d.cobj, account, str("srvflag"), 0);
    srvflag_cobj(d.cobj, 0).start();
  } else if (type.equals_cstring("ivrnodes")) {
    cobj_assign_user(d.cobj, account, str("ivrnode"), alias);
    ivrnode_cobj(d.cobj, 0).start(str());
  } else if (type.equals_cstring("alerts")) {
    cobj_assign_user(d.cobj, account, str("alert"), alias);
    alert_cobj(d.cobj, 0).start();
  } else {
    hangup_call(d.cobj, 404, str("Not Found"), false);
  }
}

void dial_account(const dialling& d, int32_t account, int32_t alias, const str& target, const str& number) {
  if (d.user != 0) {
    const int32_t line = colines.find(col_colines_user, str::str_int(d.user));
    if (line != 0) release_co_line(line);
  }
  if (!is_extension(legs.get(d.primary, col_legs_ext).to_int()))
    d.show_identity(number_identity(d, get_user_ani(account), str()));
  else
    d.show_identity(user_name_addr(account, str()));
  start_account_kind(d, account, alias, target, number);
}

}  // namespace

void (*dial_number_observer)(int32_t user, int32_t dial_plan, int32_t cobj, const str& number) = nullptr;

void dial_number(int32_t user, int32_t dial_plan_id, int32_t cobj, const str& number) {
  if (dial_number_observer) {
    dial_number_observer(user, dial_plan_id, cobj, number);
    return;
  }
  dialling d{cobj, cobj_domain(cobj), user, 0, str()};
  cobjs.set(cobj, col_cobjs_dialplan, str::str_int(dial_plan_id), true, true);
  if (user == 0) {
    log_call(d.domain, log_cat_app, 4, str::format("Call %d: Dial number %s", fmt_int(cobj), fmt_str(number)));
  } else if (should_log(log_cat_app, 4) || (d.domain > 0 && should_log_domain(log_cat_app, 4, d.domain))) {
    log_call(d.domain, log_cat_app, 4,
             str::format("Call %d: Dial number %s from user %s and dial plan %s", fmt_int(cobj), fmt_str(number),
                         fmt_str(user_name(user)), fmt_str(dial_plan.get(dial_plan_id, col_dial_plan_name))));
  }
  if (check_redirection_limit(cobj)) {
    hangup_call(cobj, 482, str("Loop Detected"), false);
    return;
  }

  cobj_set_state(cobj, str());
  d.primary = cobjs.get(cobj, col_cobjs_leg).to_int();
  d.port = legs.get(d.primary, col_legs_id);
  disconnect_other_legs(cobj, d.primary, 486, str("Busy Here"));
  if (d.primary != 0) post_set_mohfile(d.port, str(), str(), 0, -4);

  str target = number;
  const str& code = number;
  const bool pass = !number.empty() && number.at(0) == '*' &&
                    passes_through(dial_plan.get(dial_plan_id, col_dial_plan_starcodes), number);

  int32_t emergency = -1;
  const bool feature = !pass && user != 0 && !code.empty() && is_special_dial(d.domain, code, emergency) &&
                       is_extension(user);
  if (feature) {
    const feature_result r = dial_feature_code(cobj, d.primary, user, d.domain, code, emergency);
    if (r.outcome == feature_outcome::handled) return;
    if (r.outcome == feature_outcome::replaced) target = r.number;
  } else if (user != 0 && is_extension(user)) {
    set_account_setting(user, str("call_redial"), cobjs.get(cobj, col_cobjs_to));
  }

  const bool internal = !dial_plan.get(dial_plan_id, col_dial_plan_internal).equals_cstring("false");
  account_alias_ids found{0, 0};
  if (emergency == -1 && internal) found = find_account_alias(d.domain, target);
  if (found.first != 0) {
    dial_account(d, found.first, found.second, target, number);
    return;
  }
  int32_t message_index = 0;
  const int32_t mailbox = mailbox_prefix_account(d.domain, target, message_index, user);
  if (mailbox != 0 && internal)
    dial_mailbox(d, mailbox, message_index, target);
  else
    dial_outside(d, target);
}

int32_t get_dial_plan_for_user(int32_t user) {
  if (is_extension(user) && get_account_setting(user, str("use_acd_dp")).equals_cstring("true") &&
      agent_logged_in_any(user)) {
    // The agent's outside calls belong to the ACD of its `acdani`.
    return get_acd_dial_plan(user, users.get(user, col_users_acdani).to_int(), user_domain(user));
  }
  const int32_t domain = user_domain(user);
  int32_t plan = users.get(user, col_users_dial_plan).to_int();
  if (is_extension(user) && get_account_setting(user, str("euse")).equals_cstring("hotel") &&
      get_account_setting(user, str("checked_in")).equals_cstring("true")) {
    const bool level1 = get_account_setting(user, str("access_level")).to_int() == 1;
    plan = domains.get(domain, level1 ? str("roomdp1") : str("roomdp0")).to_int();
  }
  if (!dial_plan.row_exists(plan)) return domains.get(domain, col_domains_default_dialplan).to_int();
  return plan;
}

void send_agent_connect_event(int32_t cobj, int32_t agent) {
  if (cobjs.get(cobj, col_cobjs_ia).to_int() == agent) return;
  for (int32_t leg : legs.select(col_legs_ref, str::str_int(cobj))) {
    const int32_t trunk = legs.get(leg, col_legs_trunk).to_int();
    if (!trunks.row_exists(trunk) || !trunks.get(trunk, col_trunks_info_agent).equals_cstring("true")) continue;
    post_send_info(legs.get(leg, col_legs_id), str("application/json"),
                   str::format("{\"event\":\"agent-connect\",\"account\":%j,\"name\":%j}", fmt_str(user_name(agent)),
                               fmt_str(user_display_name(agent))));
  }
}
