#include "pbx/star_codes.h"

#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/accounts/permissions.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "foundation/name_addr.h"
#include "pbx/adrbook_names.h"
#include "pbx/adrbook_standin.h"
#include "pbx/attendant_cobj_standin.h"
#include "pbx/call_connect.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/call_takeover.h"
#include "pbx/call_park_standin.h"
#include "pbx/trunks/co_lines.h"
#include "pbx/user_accessors.h"
#include "pbx/dial_checks.h"
#include "pbx/emergency_calls.h"
#include "pbx/presence_standin.h"
#include "pbx/starcode_cobj_standin.h"
#include "bus/post_in_dialog.h"

namespace {

// The settings is_star_code tests, in this order.
const str star_code_settings[] = {
    str("code_park"),         str("code_return"),       str("code_redial"),      str("code_cfr"),
    str("code_cfaa"),         str("code_cfae"),         str("code_cfad"),        str("code_cfat"),
    str("code_cfbe"),         str("code_cfbd"),         str("code_cfne"),        str("code_cfnd"),
    str("code_bcide"),        str("code_bcidd"),        str("code_banoe"),       str("code_banod"),
    str("code_dnde"),         str("code_dndd"),         str("code_dndt"),        str("code_roomcleaned"),
    str("code_agent_login"),  str("code_agent_logout"), str("code_agent_toggle"), str("code_play_recs"),
    str("code_clrvm"),        str("code_intercom"),     str("code_govm"),        str("code_sa"),
    str("code_rec"),          str("code_transfer"),     str("code_conf"),        str("code_trace"),
    str("code_vme"),          str("code_vmd"),          str("code_barge"),       str("code_listen"),
    str("code_teach"),        str("code_mixin"),        str("code_white"),       str("code_black"),
    str("code_dnc"),          str("code_page"),         str("code_seize"),       str("code_unseize"),
    str("code_readvm"),       str("code_callcell"),     str("code_wakeup"),      str("code_credit"),
    str("code_cleanup"),      str("code_c2"),           str("code_c3"),          str("code_cm"),
    str("code_ob"),
};
static_assert(sizeof(star_code_settings) / sizeof(star_code_settings[0]) == 53);

void log_code(int32_t domain, int level, const str& text) { log_call(domain, log_cat_app, level, text); }

// An unset code never matches, also where the whole number is compared.
bool equals_code(const str& code, const str& setting) { return !setting.empty() && code == setting; }

str leg_port(int32_t leg) { return legs.get(leg, col_legs_id); }

// The star-code kind takes the call over and carries the feature out.
void hand_to_starcode(int32_t cobj, int32_t user, const str& code) {
  cobj_assign_user(cobj, user, str("starcode"), 0);
  starcode_cobj view(cobj, 0);
  view.process(code, false);
}

// Return call and redial: the number of the stored name-addr; the call's
// `to` becomes that number at the stored host. With nothing stored the `to`
// stays: the code itself goes on to the star-code handler.
str recall_number(int32_t cobj, int32_t user, const char* setting) {
  name_addr stored(get_account_setting(user, str(setting)));
  const str number = stored.get_uri().user_or_number();
  if (number.empty()) return number;
  cobjs.set(cobj, col_cobjs_to, str::format("%s@%s", fmt_str(number), fmt_str(stored.get_uri().get_host())),
            true, true);
  return number;
}

// Intercom and cell-phone calls; true when the call handler took the call.
bool intercom_or_cell(int32_t cobj, int32_t user, int32_t domain, const str& code, const str& prefix,
                      bool cell) {
  const str rest = code.substr_from(prefix.length());
  if (rest.empty()) return false;
  const int32_t target = find_account(domain, rest);
  if (target == 0) return false;
  if (!cell) {
    const bool permitted = account_has_permission_to(user, target, str("intercom"));
    cobj_assign_user(cobj, 0, str("attendant"), 0);
    if (permitted) {
      attendant_cobj view(cobj, 0);
      view.call_extension(rest);
      return true;
    }
    log_code(domain, 5,
             str::format("Call %d: No permission to intercom from %s to %s", fmt_int(cobj),
                         fmt_str(user_name(user)), fmt_str(user_name(target))));
    return false;
  }
  if (target != user && !account_has_permission_to(user, target, str("cell"))) {
    log_code(domain, 5,
             str::format("Call %d: No permission to call the cell phone to %s", fmt_int(cobj), fmt_str(code)));
    return false;
  }
  cobj_assign_user(cobj, 0, str("attendant"), 0);
  attendant_cobj view(cobj, 0);
  view.call_cell(rest);
  return true;
}

// Speed dial: the user's own entry for the code, else the domain's; the
// call's `to` shows the entry. Empty when no entry gives a number.
str speed_dial_number(int32_t cobj, int32_t user, int32_t domain, const str& code) {
  const str d = str::str_int(domain);
  int32_t entry = adrbook.find3(col_adrbook_domain, d, col_adrbook_speed, code, col_adrbook_user, str::str_int(user));
  if (entry == 0) entry = adrbook.find3(col_adrbook_domain, d, col_adrbook_speed, code, col_adrbook_user, str());
  if (entry == 0) return str();
  str number = adrbook.get(entry, col_adrbook_number);
  if (number.empty()) number = adrbook.get(entry, col_adrbook_mobile);
  if (number.empty()) number = adrbook.get(entry, col_adrbook_fax);
  if (number.empty()) return str();
  str scheme = name_addr(cobjs.get(cobj, col_cobjs_from)).get_uri().get_scheme();
  if (scheme.empty()) scheme = str("sip");
  name_addr shown(uri::uri_from_fields(scheme, number, domain_name(domain), str()));
  const str display = adrbook_display_name(entry);
  if (!display.empty()) shown.set_display_name(display);
  cobjs.set(cobj, col_cobjs_to, shown.compose(), true, true);
  return number;
}

bool retrieve(int32_t cobj, int32_t leg, int32_t user, int32_t domain, const str& code, const str& prefix) {
  const str rest = code.substr_from(prefix.length());
  str orbits = get_account_setting(user, str("orbits"));
  if (orbits.empty()) orbits = domains.get(domain, col_domains_orbits);
  log_code(domain, 8, str::format("Code retrieve %s from orbits %s", fmt_str(rest), fmt_str(orbits)));
  if (rest.empty() && orbits.equals_cstring("*")) {
    hand_to_starcode(cobj, user, code);
    return true;
  }
  if (rest.equals_cstring("*")) {
    // The caller waiting in the user's own mailbox.
    const int32_t waiting = cobjs.find2(col_cobjs_iu, str::str_int(user), col_cobjs_type, str("mailbox"));
    if (waiting != 0) {
      const int32_t other = cobjs.get(waiting, col_cobjs_leg).to_int();
      cobj_assign_user(cobj, user, str("starcode"), 0);
      drop_call_after_connect(waiting, leg, other);
      post_send_reinvite(leg_port(other), user_name_addr(user, str()));
      return true;
    }
    log_code(domain, 8, str::format("No call found for mailbox %s", fmt_str(user_name(user))));
  } else {
    const int32_t parked = retrieve_parked_call(user, leg, rest);
    if (parked != 0) {
      const int32_t other = legs.find(col_legs_ref, str::str_int(parked));
      drop_call_after_connect(parked, leg, other);
      post_send_reinvite(leg_port(other), legs.get(other, col_legs_to));
      return true;
    }
    log_code(domain, 8, str::format("Could not retrieve from orbit %s", fmt_str(rest)));
  }
  log_code(domain, 5, str::format("Code retrieve failed %s", fmt_str(code)));
  hand_to_starcode(cobj, user, code);
  return true;
}

// Ends the other parties of the target leg's call and joins the target to
// this leg: what a pickup and a connect do once they found their leg.
void take_over_leg(int32_t leg, int32_t target) {
  const int32_t call = legs.get(target, col_legs_ref).to_int();
  disconnect_other_legs(call, target, 1487, str("Request Terminated"));
  drop_call_after_connect(call, leg, target);
}

bool pickup(int32_t cobj, int32_t leg, int32_t user, int32_t domain, const str& code, const str& prefix) {
  log_code(domain, 8, str::format("Code pickup %s", fmt_str(code)));
  const str rest = code.substr_from(prefix.length());
  const int32_t picked = rest.empty() ? undirected_pickup(user, leg) : directed_pickup(user, leg, rest, 1);
  if (picked != 0) {
    take_over_leg(leg, picked);
    return true;
  }
  log_code(domain, 5, str::format("Code pickup failed %s", fmt_str(code)));
  hand_to_starcode(cobj, user, code);
  return true;
}

// Moves the user's trunk call from another of its phones (the cell phone)
// to this leg.
bool pickup_cell(int32_t cobj, int32_t leg, int32_t user, int32_t domain, const str& code) {
  log_code(domain, 8, str::format("Code pickup cell %s", fmt_str(code)));
  for (int32_t trunk_leg : legs.select(col_legs_ext, str::str_int(user))) {
    if (legs.get(trunk_leg, col_legs_trunk).empty()) continue;
    const int32_t call = legs.get(trunk_leg, col_legs_ref).to_int();
    hangup_leg(call, trunk_leg, 486, str("Busy Here"));
    for (int32_t other : legs.select(col_legs_ref, str::str_int(call))) {
      if (other == trunk_leg) continue;
      drop_call_after_connect(call, leg, other);
      return true;
    }
  }
  log_code(domain, 5, str::format("Code pickup cell failed %s", fmt_str(code)));
  hand_to_starcode(cobj, user, code);
  return true;
}

bool connect(int32_t cobj, int32_t leg, int32_t user, int32_t domain, const str& code, const str& prefix) {
  log_code(domain, 8, str::format("Code connect %s", fmt_str(code)));
  const int32_t target = code.substr_from(prefix.length()).to_int();
  if (legs.row_exists(target) && acd_connect_permitted(leg, target)) {
    take_over_leg(leg, target);
    return true;
  }
  log_code(domain, 5, str::format("Connect failed %s", fmt_str(code)));
  hand_to_starcode(cobj, user, code);
  return true;
}

}  // namespace

feature_result dial_feature_code(int32_t cobj, int32_t leg, int32_t user, int32_t domain, const str& code,
                                 int32_t emergency_index) {
  log_code(domain, 8, str::format("Call %d: Dialing star code %s", fmt_int(cobj), fmt_str(code)));
  str replacement;
  if (equals_code(code, domains.get(domain, col_domains_code_return))) {
    replacement = recall_number(cobj, user, "call_return");
  } else if (equals_code(code, domains.get(domain, col_domains_code_redial))) {
    replacement = recall_number(cobj, user, "call_redial");
  } else if (const str prefix = domains.get(domain, col_domains_code_intercom); begins_with(code, prefix)) {
    if (intercom_or_cell(cobj, user, domain, code, prefix, false)) return {feature_outcome::handled, str()};
  } else if (const str cell = domains.get(domain, col_domains_code_callcell); begins_with(code, cell)) {
    if (intercom_or_cell(cobj, user, domain, code, cell, true)) return {feature_outcome::handled, str()};
  } else {
    replacement = speed_dial_number(cobj, user, domain, code);
    if (emergency_index >= 0) handle_emergency_call(cobj, leg, domain, user, emergency_index, replacement);
  }
  if (!replacement.empty()) return {feature_outcome::replaced, replacement};
  if (emergency_index == -1 && handle_star_code(cobj, leg, user, domain, code))
    return {feature_outcome::handled, str()};
  return {feature_outcome::not_handled, str()};
}

bool handle_star_code(int32_t cobj, int32_t leg, int32_t user, int32_t domain, const str& code) {
  if (code.empty()) return false;
  log_code(domain, 8, str::format("Handle star code %s", fmt_str(code)));
  if (const str p = domains.get(domain, col_domains_code_retrieve); begins_with(code, p))
    return retrieve(cobj, leg, user, domain, code, p);
  if (const str p = domains.get(domain, col_domains_code_pickup); begins_with(code, p))
    return pickup(cobj, leg, user, domain, code, p);
  if (equals_code(code, domains.get(domain, col_domains_code_c1)) ||
      (equals_code(code, domains.get(domain, col_domains_code_c3)) && extension_has_trunk_leg(user)))
    return pickup_cell(cobj, leg, user, domain, code);
  if (const str p = domains.get(domain, col_domains_code_connect); begins_with(code, p))
    return connect(cobj, leg, user, domain, code, p);
  if (is_star_code(domain, code)) {
    log_code(domain, 8, str::format("Other star code %s", fmt_str(code)));
    hand_to_starcode(cobj, user, code);
    if (user != 0) {
      const int32_t line = colines.find(col_colines_user, str::str_int(user));
      if (line != 0) release_co_line(line);
    }
    return true;
  }
  log_code(domain, 5, str::format("%s does not match any star code", fmt_str(code)));
  return false;
}

bool is_star_code(int32_t domain, const str& number) {
  for (const str& setting : star_code_settings)
    if (begins_with(number, domains.get(domain, setting))) return true;
  return false;
}
