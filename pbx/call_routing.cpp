#include "pbx/call_routing.h"

#include <vector>

#include "bus/post_in_dialog.h"
#include "db/accounts/account_ref_standin.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "pbx/call_charging.h"
#include "pbx/call_limits.h"
#include "pbx/call_lookup.h"
#include "pbx/caller_identity.h"
#include "pbx/user_accessors.h"
#include "pbx/cell_phone_calls.h"
#include "pbx/co_line_allocation.h"
#include "pbx/trunks/co_lines.h"
#include "pbx/default_destination.h"
#include "pbx/dial_number.h"
#include "pbx/history_info.h"
#include "pbx/account_state_standin.h"
#include "pbx/leg_state.h"
#include "pbx/new_call_action_url.h"
#include "pbx/night_mode.h"
#include "pbx/number_context.h"
#include "pbx/number_lookups.h"
#include "pbx/rates_standin.h"
#include "pbx/registration_upkeep.h"
#include "pbx/replaces_call.h"
#include "pbx/soap/call_events.h"
#include "pbx/soap/dialog_state.h"
#include "pbx/soap/recording.h"
#include "pbx/stir_score.h"
#include "pbx/teams_calls.h"
#include "provisioning/phone_display_standin.h"
#include "system/call_max_standin.h"
#include "web/phone_number_standin.h"

namespace {

// Everything the routing learns about the call on its way, in the order the
// steps find it.
struct route_state {
  incoming_call_info call;  // a copy: name-addr accessors parse in place
  int32_t domain = 0;
  int32_t user = 0;
  int32_t trunk = 0;
  bool loopback = false;
  name_addr caller;
  str source;
  name_addr to_ctx, from_ctx, diversion_ctx, shown_caller, shown_callee;
  int32_t dial_plan = 0;
  str dest;
  account_ref target;
  bool emergency = false;
  int32_t co_line = 0;
  str score;
  int32_t cobj = 0;
  int32_t leg = 0;
};

str number_of(const name_addr& address) {
  name_addr a = address;
  return a.get_uri().user_or_number();
}

void answer_leg(const route_state& s, int32_t code, const str& reason) {
  post_dialog_state_set(0, s.call.leg_id, str(), false, false, false, str(), code, reason, false, str());
}

str trunk_cell(const route_state& s, const str& column) { return trunks.get(s.trunk, column); }
str domain_cell(const route_state& s, const str& column) { return domains.get(s.domain, column); }

// Calls from a hot-desking extension count as the extension that holds the
// caller in its cfr cell, except to the hot-desking code itself or an
// emergency number.
void apply_hot_desking(route_state& s, bool called_emergency) {
  if (s.user == 0) return;
  const int32_t desk = find_cfr_users(s.domain, user_name(s.user));
  if (desk == 0 || called_emergency || number_of(s.to_ctx) == domain_cell(s, col_domains_code_cfr)) return;
  log_routing(s.domain, log_cat_app, 8, [&] {
    return str::format("Port %s: Calling from Hot Desking extension %s", fmt_str(s.call.leg_id),
                       fmt_str(user_name(s.user)));
  });
  s.user = desk;
  set_user_part(s.caller, user_name(desk));
}

void log_incoming(const route_state& s) {
  log_routing(s.domain, log_cat_app, 5, [&] {
    str trunk_part, ext_part;
    if (s.loopback) trunk_part = " loopback";
    else if (s.trunk != 0)
      trunk_part = str::format(" trunk %s (%d)", fmt_str(trunk_cell(s, col_trunks_name)), fmt_int(s.trunk));
    if (s.user != 0) ext_part = str::format(" extension %s", fmt_str(user_name(s.user)));
    return str::format("Port %s: Incoming call in domain %s on port %s%s%s", fmt_str(s.call.leg_id),
                       fmt_str(domain_name(s.domain)), fmt_str(s.call.leg_id), fmt_str(trunk_part),
                       fmt_str(ext_part));
  });
}

int32_t choose_dial_plan(const route_state& s) {
  if (s.user != 0) return get_dial_plan_for_user(s.user);
  const int32_t domain_plan = domain_cell(s, col_domains_default_dialplan).to_int();
  if (s.trunk != 0 && trunk_cell(s, col_trunks_interoffice) == str("true")) {
    log_routing(s.domain, log_cat_general, 5, [&] {
      return str::format("Port %s: Received incoming call from inter-office trunk", fmt_str(s.call.leg_id));
    });
    const int32_t plan = trunk_cell(s, col_trunks_dialplan).to_int();
    return dial_plan.row_exists(plan) ? plan : domain_plan;
  }
  return s.loopback ? domain_plan : 0;
}

void apply_trunk_user(route_state& s) {
  if (s.trunk == 0) return;
  set_dialog_credentials_from_trunk(s.call.leg_id, s.call.trunk);
  const str name = trunk_cell(s, col_trunks_from_user);
  const int32_t account = name.empty() ? 0 : find_account(s.domain, name);
  if (account == 0) return;
  log_routing(s.domain, log_cat_trunk, 8, [&] {
    return str::format("Port %s: Changing the user to %s because of trunk setting", fmt_str(s.call.leg_id),
                       fmt_str(name));
  });
  s.user = account;
}

void choose_destination(route_state& s) {
  if (is_teams_user(s.user) && is_teams_trunk(s.trunk)) s.dest = s.call.request_uri.user_or_number();
  if (s.trunk != 0 || s.loopback) {
    const str night =
        night_mode_destination(s.domain, domain_cell(s, col_domains_flag), domain_cell(s, col_domains_night));
    if (!night.empty()) s.dest = night;
  }
  if (!s.dest.empty()) return;
  if (s.trunk == 0) {
    s.dest = number_of(put_number_into_context(s.domain, 0, name_addr(s.call.request_uri)));
    return;
  }
  name_addr request = put_number_into_context(s.domain, s.trunk, name_addr(s.call.request_uri));
  int32_t unused_domain = 0;
  account_alias_ids unused_ref;
  find_default_destination(s.trunk, request.get_uri(), s.to_ctx, s.from_ctx,
                           s.diversion_ctx, unused_domain, unused_ref, s.dest);
}

// The cobusy cell: "code reason"; a code outside 400-699 becomes 500 and an
// empty reason "Line Unavailable".
void answer_line_busy(const route_state& s) {
  const str busy = trunk_cell(s, col_trunks_cobusy);
  int32_t code = busy.field(0, ' ').to_int();
  str reason = busy.field_rest(1, ' ');
  if (code < 400 || code > 699) code = 500;
  if (reason.empty()) reason = "Line Unavailable";
  answer_leg(s, code, reason);
}

// False when the call was answered for want of a line.
bool take_co_line(route_state& s) {
  if (s.trunk == 0) return true;
  const ::uri target = ::uri::uri_from_fields(str("sip"), s.dest, domain_name(s.domain), str());
  if (allocate_co_line(s.trunk, str("o"), s.co_line, 0, target, s.call.to, s.call.contact)) return true;
  const str fallback = trunk_cell(s, col_trunks_codest);
  if (fallback.empty()) {
    answer_line_busy(s);
    return false;
  }
  s.dest = clean_phone_number(s.domain, fallback);
  return true;
}

bool within_limits(const route_state& s) {
  if (s.emergency) return true;
  if (!check_call_limits(s.domain, 1, s.trunk != 0)) {
    log_routing(s.domain, log_cat_general, 2, [&] {
      return str::format("Port %s: Reject call because of too many calls in domain", fmt_str(s.call.leg_id));
    });
    answer_leg(s, 503, "Service Unavailable");
    return false;
  }
  if (s.user != 0 && !extension_can_take_call(s.user, false, false, false)) {
    log_routing(s.domain, log_cat_app, 5, [&] {
      return str::format("Port %s: Reject call because of too many calls for extension %s", fmt_str(s.call.leg_id),
                         fmt_str(user_name(s.user)));
    });
    answer_leg(s, 503, "Service Unavailable");
    return false;
  }
  return true;
}

void create_call_object(route_state& s, const str& melody) {
  s.cobj = cobjs.create_row(false);
  const str from = s.from_ctx.to_string(), to = s.to_ctx.to_string();
  const std::pair<const str*, str> cells[] = {
      {&col_cobjs_from, from},
      {&col_cobjs_ofrom, from},
      {&col_cobjs_to, to},
      {&col_cobjs_oto, to},
      {&col_cobjs_id, s.call.call_id},
      {&col_cobjs_domain, str::str_int(s.domain)},
      {&col_cobjs_lang, caller_language(s.domain, number_of(s.from_ctx))},
      {&col_cobjs_clip, str(s.call.privacy ? "true" : "false")},
      {&col_cobjs_score, s.score},
      {&col_cobjs_melody, melody}};
  for (const auto& [column, value] : cells) cobjs.set(s.cobj, *column, value, false, false);
  log_routing(s.domain, log_cat_app, 5, [&] {
    return str::format("Call %d: New call created with Call-ID %s", fmt_int(s.cobj), fmt_str(s.call.leg_id));
  });
}

void set_leg(const route_state& s, const str& column, const str& value) { legs.set(s.leg, column, value, false, false); }

void create_first_leg(route_state& s) {
  s.leg = add_leg(true, s.call.leg_id, s.call.call_id, s.shown_caller.to_string(), s.shown_callee.to_string(),
                  s.call.user_agent, s.cobj, false);
  set_leg(s, col_legs_cell_leg, str(s.trunk != 0 && s.user != 0 ? "confirmed" : ""));
  set_leg(s, col_legs_cl, s.shown_callee.to_string());
  set_leg(s, col_legs_cr, s.shown_caller.to_string());
  if (s.loopback) {
    set_leg(s, col_legs_trunk, str("lo"));
  } else if (s.trunk != 0) {
    set_leg(s, col_legs_trunk, str::str_int(s.trunk));
    update_trunk_call_max(s.trunk);
  }
  if (s.user != 0) {
    set_leg(s, col_legs_ext, str::str_int(s.user));
    update_account_call_max(s.user);
    mark_call_private(s.cobj, s.user);
  }
  set_leg(s, col_legs_cu, s.user != 0 ? str::str_int(s.user) : str());
  set_leg(s, col_legs_reg, s.call.registration);
  set_leg(s, col_legs_source, s.source);
  set_leg(s, col_legs_ppi, s.call.ppi);
  set_leg(s, col_legs_pai, s.call.pai);
  set_leg(s, col_legs_rpi, s.call.rpi);
  str agent = s.call.user_agent;
  if (agent.empty() && !s.call.registration.empty()) {
    const int32_t reg = registrations.find(col_registrations_callid, s.call.registration);
    if (reg != 0) agent = registrations.get(reg, col_registrations_user_agent);
  }
  if (!agent.empty()) set_leg(s, col_legs_ua, agent);
  std::vector<str> history = s.call.history_info;
  add_incoming_history_info(history, s.call.request_uri);
  set_leg(s, col_legs_history, history_info_text(history));
}

void charge_inbound(const route_state& s) {
  if (s.trunk == 0) return;
  decimal connect, price;
  int32_t seconds = 0;
  str rate;
  check_call_rate(s.domain, s.target.user, s.trunk, false, s.dest, domain_global_number_ex(s.domain, s.trunk, s.dest),
                  connect, seconds, price, rate);
  if (seconds <= 0) return;
  log_routing(s.domain, log_cat_bill, 5, [&] {
    return str::format("Call %d: Charge inbound call on leg %d with price %s (%ds)", fmt_int(s.cobj), fmt_int(s.leg),
                       fmt_str(price.format()), fmt_int(seconds));
  });
  set_leg(s, col_legs_cu, str::str_int(s.target.user));
  set_leg(s, col_legs_cp, price.format());
  set_leg(s, col_legs_cd, str::str_int(seconds));
  set_leg(s, col_legs_rate, rate);
  set_leg(s, col_legs_cn, connect.format());
  charge_tick(static_cast<uint32_t>(s.cobj), static_cast<uint32_t>(s.leg), s.call.leg_id, connect, true, false);
}

void apply_intercom(route_state& s) {
  if (s.call.auto_answer != str("true") || s.trunk != 0 || s.user == 0) return;
  const str code = domain_cell(s, col_domains_code_intercom);
  if (code.empty()) {
    log_routing(s.domain, log_cat_app, 6, [&] {
      return str::format("Call %d: intercom star code is not set on domain %s or dialing a non-extension destination",
                         fmt_int(s.cobj), fmt_str(domain_name(s.domain)));
    });
    return;
  }
  s.dest = code + s.dest;
  log_routing(s.domain, log_cat_app, 6, [&] {
    return str::format("Call %d: Changing the destination to %s", fmt_int(s.cobj), fmt_str(s.dest));
  });
}

void set_leg_media(const route_state& s) {
  const bool system_lock = ctrl_read_registry(reg_codec_lock) == str("true");
  const str& port = s.call.leg_id;
  if (s.user != 0) {
    post_set_codecs(port, get_account_setting(s.user, str("codecs")), system_lock, 256, str());
    if (get_account_setting(s.user, str("pcap")) == str("true")) post_set_pcap(port, s.cobj);
  } else if (s.trunk != 0) {
    const int32_t count = trunk_cell(s, col_trunks_codec_count).to_int();
    post_set_codecs(port, trunk_cell(s, col_trunks_codecs), trunk_cell(s, col_trunks_codec_lock) != str("false"),
                    count == 0 ? 256 : count, trunk_cell(s, col_trunks_dtmf_mode));
    if (trunk_capture_active(s.trunk) ||
        (is_extension(s.target.user) && get_account_setting(s.target.user, str("pcap")) == str("true")))
      post_set_pcap(port, s.cobj);
  } else if (s.loopback) {
    post_set_codecs(port, str(), system_lock, 256, str());
  }
}

void book_co_line(const route_state& s) {
  if (s.co_line != 0) {
    seize_coline(static_cast<uint32_t>(s.co_line), static_cast<uint32_t>(s.leg));
    return;
  }
  for (int32_t line : colines.select(col_colines_user, str::str_int(s.user)))
    if (colines.get(line, col_colines_leg).empty() && !release_co_line_if_expired(line))
      cobjs.set(s.cobj, col_cobjs_tp, str::str_int(line), false, false);
}

// An empty feature code never matches.
bool begins_with_code(const str& text, const str& code) {
  return !code.empty() && text.length() >= code.length() && text.left(code.length()) == code;
}

void hand_over(route_state& s) {
  const str number = s.call.request_uri.user_or_number();
  if (!s.call.replaces.empty() && s.user != 0 && !begins_with_code(s.dest, domain_cell(s, col_domains_code_pickup)) &&
      !begins_with_code(s.dest, domain_cell(s, col_domains_code_retrieve))) {
    route_replacing_call(s.domain, s.user, s.cobj, s.leg, s.call.leg_id, s.call.replaces);
  } else if (s.trunk != 0 && is_teams_user(s.user) && is_teams_trunk(s.trunk)) {
    route_teams_extension_call(s.domain, s.user, s.trunk, s.dial_plan, s.cobj, number);
  } else if (is_cell_phone_call(s.domain, s.user, s.trunk, s.target)) {
    route_cell_phone_call(s.domain, s.user, s.cobj, s.from_ctx);
  } else if (is_teams_trunk(s.trunk)) {
    route_teams_trunk_call(s.domain, s.user, s.trunk, s.dial_plan, s.cobj, number);
  } else {
    dial_number(s.user, s.dial_plan, s.cobj, s.dest);
  }
}

}  // namespace

void route_incoming_call(const incoming_call_info& call, const str& score, const str& melody) {
  route_state s;
  s.call = call;
  s.score = score;
  identify_caller(s.call, s.domain, s.user, s.trunk, s.loopback, s.caller, s.source);
  s.to_ctx = put_number_into_context(s.domain, s.trunk, s.call.to);
  const bool called_emergency = is_emergency_number(s.domain, domain_local_number(s.domain, number_of(s.to_ctx)));
  apply_hot_desking(s, called_emergency);
  s.from_ctx = put_number_into_context(s.domain, s.trunk, s.caller);
  s.diversion_ctx = put_number_into_context(s.domain, s.trunk, s.call.diversion);
  s.shown_caller = apply_adrbook_caller_name(s.domain, s.user, s.from_ctx);
  s.shown_callee = apply_adrbook_caller_name(s.domain, s.user, s.to_ctx);
  log_incoming(s);
  s.dial_plan = choose_dial_plan(s);
  apply_trunk_user(s);
  choose_destination(s);
  if (s.dest.empty()) {
    log_routing(s.domain, log_cat_app, 3,
              [&] { return str::format("Port %s: No destination found for the call", fmt_str(s.call.leg_id)); });
    answer_leg(s, 404, "Not Found");
    return;
  }
  s.target = find_account_ref(s.domain, s.dest, false);
  s.emergency = is_emergency_number(s.domain, domain_local_number(s.domain, s.dest));
  if (s.target.user != 0 && s.emergency) {
    log_routing(s.domain, log_cat_app, 3, [&] {
      return str::format("Port %s: Calling user %s conflicts with an emergency number", fmt_str(s.call.leg_id),
                         fmt_str(s.dest));
    });
    int_pair_init(s.target);
  }
  if (!take_co_line(s) || !within_limits(s)) return;
  if (s.trunk != 0) apply_stir_score(s.trunk, s.domain, s.score, s.from_ctx, s.shown_caller);
  create_call_object(s, melody);
  create_first_leg(s);
  charge_inbound(s);
  cobjs.set(s.cobj, col_cobjs_leg, str::str_int(s.leg), false, false);
  set_call_state(s.cobj, str("idle"));
  send_new_call_action_url(s.cobj, s.leg, s.domain, users.get(s.user, col_users_acturl_newcall), s.dest, s.loopback,
                           s.trunk, s.user);
  send_new_call_action_url(s.cobj, s.leg, s.domain, domain_cell(s, col_domains_acturl_newcall), s.dest, s.loopback,
                           s.trunk, s.user);
  apply_intercom(s);
  set_leg_media(s);
  book_co_line(s);
  cobjs.save_row(s.cobj, true);
  legs.save_row(s.leg, true);
  hand_over(s);
}

void route_lookup_answer(const str& raw_message, int32_t score, const str& request_uri, const str& from_display,
                         const str& from_number, const str& to_display, const str& to_number, const str& melody) {
  incoming_call_info call;
  decode_incoming_call_info(raw_message, call);
  if (!request_uri.empty()) call.request_uri = ::uri(request_uri);
  if (!from_display.empty()) call.from.set_display_name(from_display);
  if (!from_number.empty()) set_user_part(call.from, from_number);
  if (!to_display.empty()) call.to.set_display_name(to_display);
  if (!to_number.empty()) set_user_part(call.to, to_number);
  route_incoming_call(call, str::str_int(score), melody);
}
