#include "pbx/trunks/outbound_trunk_call.h"

#include <vector>

#include "bus/post_dialog.h"
#include "bus/post_in_dialog.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/name_addr.h"
#include "foundation/uri.h"
#include "pbx/call_hangup.h"
#include "pbx/call_lookup.h"
#include "pbx/co_line_allocation.h"
#include "pbx/caller_identity.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/dial_number.h"
#include "pbx/dial_plan.h"
#include "pbx/history_info.h"
#include "pbx/leg_state.h"
#include "pbx/number_plan.h"
#include "pbx/registration_events_standin.h"
#include "pbx/user_accessors.h"
#include "pbx/ring_user.h"
#include "pbx/routing_log.h"
#include "pbx/soap/recording.h"
#include "pbx/trunk_failure_notices.h"
#include "pbx/trunks/co_lines.h"
#include "pbx/trunks/trunk_headers.h"
#include "pbx/trunks/trunk_limits.h"
#include "pbx/trunks/trunk_rates.h"
#include "pbx/user_contacts.h"
#include "pbx/user_ani.h"
#include "provisioning/phone_display_standin.h"
#include "provisioning/ring_tones_standin.h"
#include "system/call_max_standin.h"

dial_result (*call_outbound_trunk_hook)(int32_t& new_leg, int32_t cobj, int32_t primary_leg, int32_t account,
                                        const str& number, int32_t preference, bool cell) = nullptr;

namespace {

// What one invocation works with, read once at its start.
struct attempt {
  int32_t cobj;
  int32_t primary;
  int32_t account;
  str number;
  int32_t start;  // preference the dial plan starts after
  bool cell;
  int32_t domain = 0;
  int32_t plan = 0;
  str global{};     // number in the domain's global form
  str plan_number{};  // number in the dial plan's form
  bool emergency = false;
  bool teams = false;
  // Routing outputs.
  int32_t trunk = 0;
  str destination{};
  int32_t matched = 0;  // preference of the matched dial-plan entry
  bool loopback = false;
};

bool cell_is_true(const str& value) { return value.equals_cstring("true"); }

void log_trunk(const attempt& a, int level, const str& text) {
  log_routing(a.domain, log_cat_trunk, level, [&] { return text; });
}

bool dnc_listed(int32_t domain, const str& user, const str& global) {
  for (const str* column : {&col_adrbook_number, &col_adrbook_mobile, &col_adrbook_fax}) {
    const int32_t entry =
        adrbook.find3(col_adrbook_domain, str::str_int(domain), col_adrbook_user, user, *column, global);
    if (entry != 0) return cell_is_true(adrbook.get(entry, col_adrbook_dnc));
  }
  return false;
}

str plan_form(int32_t domain, const str& glob, const str& number, const str& global) {
  if (glob.empty()) return domain_local_number(domain, number);
  return format_number_for_plan(global, glob, domains.get(domain, col_domains_country_code),
                                domains.get(domain, col_domains_area_code));
}

// Steps that may refuse before any routing; code 0 lets the call go on.
int32_t refusal(attempt& a) {
  if (is_extension(a.account) && get_account_setting(a.account, str("euse")).equals_cstring("mailbox")) {
    log_trunk(a, 5, str::format("Extension %s has no permission for outbound calls", fmt_str(user_name(a.account))));
    return dial_forbidden;
  }
  a.plan = cobjs.get(a.cobj, col_cobjs_dialplan).to_int();
  a.global = domain_global_number(a.domain, a.number);
  a.plan_number = plan_form(a.domain, dial_plan.get(a.plan, col_dial_plan_glob), a.number, a.global);
  a.emergency = cobjs.get(a.cobj, col_cobjs_priority).equals_cstring("911");
  if (dial_plan.get(a.plan, col_dial_plan_dnc).equals_cstring("false")) return 0;
  const str plan_name = dial_plan.get(a.plan, col_dial_plan_name);
  if (is_on_user_dnc_list(a.domain, a.account, a.global)) {
    log_trunk(a, 5, str::format("Dialplan \"%s\": %s is on to do-not-call list of the user", fmt_str(plan_name),
                                fmt_str(a.plan_number)));
    return dial_user_dnc;
  }
  if (is_on_domain_dnc_list(a.domain, a.global)) {
    log_trunk(a, 5, str::format("Dialplan \"%s\": %s is on to do-not-call list of the domain", fmt_str(plan_name),
                                fmt_str(a.plan_number)));
    return dial_domain_dnc;
  }
  return 0;
}

// Teams number or dial plan, then the trunk call maximum; sets the routing
// outputs. Code 0 lets the call go on.
dial_result route(attempt& a) {
  const int32_t teams_trunk = trunks.find2(col_trunks_domain, str::str_int(a.domain), col_trunks_teams, str("true"));
  if (is_teams_number(a.number) && teams_trunk != 0) {
    log_trunk(a, 7, str("Call Teams number"));
    a.teams = true;
    a.trunk = teams_trunk;
    a.destination = a.number;
    return dial_result{};
  }
  str co_line_number;
  dial_result plan_result =
      evaluate_dial_plan(a.plan, a.domain, a.account, a.plan_number, cobjs.get(a.cobj, col_cobjs_tp).to_int(), a.trunk,
                         a.destination, a.matched, a.start, a.loopback, co_line_number);
  if (plan_result.code == dial_forbidden) {
    // A refusing rule leaves the destination unwritten: name the number.
    log_trunk(a, 5, str::format("Destination %s is forbidden", fmt_str(a.plan_number)));
    return plan_result;
  }
  if (!a.emergency && !trunk_call_limit_ok(a.domain)) return dial_result{dial_forbidden, str()};
  return dial_result{};
}

bool caller_id_blocked(const attempt& a) {
  if (cell_is_true(cobjs.get(a.cobj, col_cobjs_clip))) return true;
  const str type = users.get(a.account, col_users_type);
  if (type.equals_cstring("callingcards"))
    return cell_is_true(callingcards.get(users.get(a.account, col_users_id).to_int(), col_callingcards_block_cid));
  for (const char* service : {"acds", "hunts", "attendants", "ivrnodes", "alerts"})
    if (type.equals_cstring(service)) return false;
  if (a.emergency) return false;
  return is_extension(a.account) && cell_is_true(get_account_setting(a.account, str("block_cid")));
}

str with_block_prefix(const str& destination, const str& prefix) {
  uri target(destination);
  if (target.get_scheme().equals_nocase_cstring("tel")) target.set_host(prefix + target.user_or_number());
  else target.set_user(prefix + target.user_or_number());
  return target.to_string();
}

// The INVITE texts of one trunk leg.
struct trunk_headers {
  str from, to, pai, ppi, rpi, privacy, charging_vector, request_uri, outbound_proxy, other, diversion, location;
};

void mark_co_line(int32_t line, trunk_headers& h) {
  const str name = colines.get(line, col_colines_on);
  if (line == 0 || name.empty()) return;
  const str value = colines.get(line, col_colines_ov);
  if (colines.get(line, col_colines_oh).equals_cstring("to")) {
    name_addr to(h.to);
    to.get_uri().set_parameter(name, value);
    h.to = to.compose();
    return;
  }
  uri target(h.request_uri);
  target.set_parameter(name, value);
  h.request_uri = target.to_string();
}

void write_leg(int32_t leg, const str& column, const str& value) { legs.set(leg, column, value, false, false); }

dial_result trunk_path(attempt& a, int32_t& new_leg) {
  decimal connect, price;
  int32_t interval = 0;
  str rate_name;
  if (domains.get(a.domain, col_domains_bill_plan).to_int() != 0) {
    dial_result rated;
    check_rate_and_credit(rated, a.domain, a.account, a.trunk, true, a.global, a.destination, connect, interval, price,
                          rate_name);
    if (rated.code != 0) return rated;
  }
  int32_t line = 0;
  if (!allocate_co_line(a.trunk, str("i"), line, a.account, uri(), name_addr(), name_addr())) {
    // A retry from the same preference (a Teams number never advances it)
    // would make this very attempt again, without end.
    const bool advances = !a.teams && a.matched > a.start;
    if (notify_trunk_failure(a.trunk, 500, a.number, str()) && advances) {
      dial_result retried;
      call_outbound_trunk(retried, new_leg, a.cobj, a.primary, a.account, a.number, a.matched, a.cell);
      return retried;
    }
    return dial_result{dial_unreachable, str()};
  }
  const str call_id = generate_call_id();
  const bool blocked = caller_id_blocked(a);
  const str prefix = trunks.get(a.trunk, col_trunks_bcp);
  if (blocked && !a.emergency && !prefix.empty()) a.destination = with_block_prefix(a.destination, prefix);
  trunk_headers h;
  build_trunk_headers(a.trunk, a.domain, a.account, a.cobj, a.destination, h.from, h.to, h.pai, h.ppi, h.rpi,
                      h.privacy, h.charging_vector, h.request_uri, h.outbound_proxy, blocked, h.other, h.diversion,
                      h.location);
  mark_co_line(line, h);
  const bool secure = cell_is_true(legs.get(a.primary, col_legs_sec)) &&
                      !cell_is_true(trunks.get(a.trunk, col_trunks_trusted));
  credential_pairs accounts;
  get_trunk_reg_accounts(a.trunk, accounts);
  const bool redirect = cell_is_true(trunks.get(a.trunk, col_trunks_redirect));
  const bool capture = trunk_capture_active(a.trunk) || !cobjs.get(a.cobj, col_cobjs_pcap).empty();
  const int32_t counted = trunks.get(a.trunk, col_trunks_codec_count).to_int();
  const int32_t codec_count = counted > 0 ? counted : 256;

  const int32_t leg = add_leg(false, str(), call_id, h.from, h.to, str(), a.cobj, secure);
  new_leg = leg;
  if (a.cell) write_leg(leg, col_legs_cell_leg, str("alerting"));
  str contact = str::format("<%s>", fmt_str(h.request_uri));
  std::vector<str> history;
  add_outgoing_history_info(a.cobj, uri(h.request_uri), str(), history);
  str referred_by;
  if (a.teams) {
    contact = a.number;
    h.to = a.number;
    referred_by = cobjs.get(a.cobj, col_cobjs_referred_by);
  }
  post_start_dialog(a.domain, call_id, str::str_int(a.trunk), str(), str(), legs.get(a.primary, col_legs_id), secure,
                    accounts, contact, h.from, h.to, h.outbound_proxy, h.ppi, h.pai, h.rpi, h.privacy,
                    h.charging_vector, referred_by, h.location, cobjs.get(a.cobj, col_cobjs_score), str(), str(),
                    h.diversion, history, redirect, trunks.get(a.trunk, col_trunks_codecs),
                    !trunks.get(a.trunk, col_trunks_codec_lock).equals_cstring("false"), codec_count,
                    trunks.get(a.trunk, col_trunks_dtmf_mode), h.other);
  if (capture) post_set_pcap(call_id, a.cobj);

  write_leg(leg, col_legs_trunk, str::str_int(a.trunk));
  update_trunk_call_max(a.trunk);
  write_leg(leg, col_legs_cu, str::str_int(a.account));
  write_leg(leg, col_legs_cr, a.global);
  write_leg(leg, col_legs_cl, user_name(a.account));
  if (!rate_name.empty()) {
    write_leg(leg, col_legs_cp, price.format());
    write_leg(leg, col_legs_cd, str::str_int(interval));
    write_leg(leg, col_legs_cc, connect.format());
    write_leg(leg, col_legs_rate, rate_name);
    write_leg(leg, col_legs_cn, connect.format());
  }
  write_leg(leg, col_legs_to, h.to);
  write_leg(leg, col_legs_from, h.from);
  write_leg(leg, col_legs_inbound, str("false"));
  write_leg(leg, col_legs_prio, str::str_int(a.matched));
  legs.set(leg, col_legs_number, a.number, true, true);
  if (redirect)
    log_trunk(a, 5, str::format("Charge user %s for redirecting calls", fmt_str(user_name(a.account))));
  if (line != 0) seize_coline(static_cast<uint32_t>(line), static_cast<uint32_t>(leg));
  const int32_t timeout = trunks.get(a.trunk, col_trunks_request_timeout).to_int();
  if (timeout > 0) {
    log_trunk(a, 5, str::format("Setting request timeout to %d", fmt_int(timeout)));
    leg_set_timeout(static_cast<uint32_t>(a.cobj), static_cast<uint32_t>(a.primary),
                    static_cast<uint32_t>(timeout) * 1000u, str("request-timeout"), str(), false);
  }
  return dial_result{};
}

dial_result loopback_path(attempt& a, int32_t& new_leg) {
  const str call_id = generate_call_id();
  name_addr from(cobjs.get(a.cobj, col_cobjs_from));
  if (find_account(a.domain, from.get_uri().user_or_number()) != 0) {
    const str ani = get_user_ani(a.account);
    if (!ani.empty()) from.get_uri().set_user(ani);
  }
  const uri target(a.destination);
  name_addr to(target);
  const str request_uri = a.destination;
  const str pai = user_name_addr(a.account, str());
  const bool secure = cell_is_true(legs.get(a.primary, col_legs_sec));
  const str from_text = from.to_string(), to_text = to.to_string();
  const int32_t leg = add_leg(false, str(), call_id, from_text, to_text, str(), a.cobj, secure);
  new_leg = leg;
  std::vector<str> history;
  add_outgoing_history_info(a.cobj, uri(request_uri), str(), history);
  post_start_dialog(a.domain, call_id, str("lo"), str(), str(), legs.get(a.primary, col_legs_id), secure, {},
                    str::format("<%s>", fmt_str(request_uri)), from_text, to_text, str("sip:loopback"), str(), pai,
                    str(), str(), str(), str(), str(), cobjs.get(a.cobj, col_cobjs_score), str(), str(),
                    cobjs.get(a.cobj, col_cobjs_diversion), history, false, str(), false, 256, str(), str());
  write_leg(leg, col_legs_trunk, str("lo"));
  write_leg(leg, col_legs_cu, str::str_int(a.account));
  write_leg(leg, col_legs_cr, a.plan_number);
  write_leg(leg, col_legs_cl, user_name(a.account));
  write_leg(leg, col_legs_inbound, str("false"));
  legs.set(leg, col_legs_number, a.number, true, true);
  return dial_result{};
}

dial_result ring_extension(attempt& a, int32_t target, int32_t& new_leg) {
  const user_contacts reach = get_user_push_contacts(static_cast<uint32_t>(target));
  const resultset_triple contacts{reach.regs, reach.teams, reach.tokens};
  const bool internal = !legs.get(a.primary, col_legs_ext).empty();
  if (contacts.empty() || !extension_can_take_call(target, true, false, internal)) {
    log_routing(a.domain, log_cat_app, 5, [&] {
      return str::format(
          "Could not start call to extension %s because there is no registration or the extension is busy",
          fmt_str(a.destination));
    });
    return dial_result{dial_unreachable, str()};
  }
  mark_call_private(a.cobj, target);
  const name_addr from = apply_adrbook_caller_name(a.domain, target, name_addr(cobjs.get(a.cobj, col_cobjs_from)));
  const name_addr to = apply_adrbook_caller_name(a.domain, target, name_addr(cobjs.get(a.cobj, col_cobjs_to)));
  if (cobjs.get(a.cobj, col_cobjs_melody).empty())
    cobjs.set(a.cobj, col_cobjs_melody, internal_ring_tone(), false, false);
  const resultset rung = ring_user(contacts, a.cobj, a.primary, from, to, target,
                                   cell_is_true(legs.get(a.primary, col_legs_sec)), false);
  for (int32_t leg : rung) {
    new_leg = leg;
    break;
  }
  return dial_result{};
}

dial_result local_path(attempt& a, int32_t& new_leg) {
  if (a.loopback) return loopback_path(a, new_leg);
  const int32_t target = a.destination.empty() ? 0 : find_account(a.domain, a.destination);
  if (target == 0) return dial_result{dial_no_destination, str()};
  if (!is_extension(target)) {
    dial_number(a.account, get_dial_plan_for_user(a.account), a.cobj, a.destination);
    return dial_result{dial_handed_to_user, str()};
  }
  return ring_extension(a, target, new_leg);
}

}  // namespace

bool is_on_user_dnc_list(int32_t domain, int32_t account, const str& global_number) {
  return dnc_listed(domain, str::str_int(account), global_number);
}

bool is_on_domain_dnc_list(int32_t domain, const str& global_number) { return dnc_listed(domain, str(), global_number); }

bool is_teams_number(const str& number) {
  const str field = number.field(2, ';');
  return !field.empty() && field.field(0, '=').equals_cstring("x-m") && !field.field(1, '=').empty();
}

void call_outbound_trunk(dial_result& result, int32_t& new_leg, int32_t cobj, int32_t primary_leg, int32_t account,
                         const str& number, int32_t preference, bool cell) {
  if (call_outbound_trunk_hook) {
    result = call_outbound_trunk_hook(new_leg, cobj, primary_leg, account, number, preference, cell);
    return;
  }
  attempt a{cobj, primary_leg, account, number, preference, cell};
  a.domain = cobjs.get(cobj, col_cobjs_domain).to_int();
  if (int32_t refused = refusal(a); refused != 0) {
    result = dial_result{refused, str()};
    return;
  }
  result = route(a);
  if (result.code != 0) return;
  if (a.trunk != 0 && !a.destination.empty() && trunks.row_exists(a.trunk)) result = trunk_path(a, new_leg);
  else result = local_path(a, new_leg);
}
