// Prepaid charging of calls.
#include "pbx/call_charging.h"

#include "bus/post_in_dialog.h"
#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/soap/media.h"

namespace {

const str tocrg("tocrg");

// Longest period whose milliseconds fit the timer's delay.
constexpr int32_t max_period_s = 4000000;

bool bill_logged(int32_t domain, int level) {
  return should_log(log_cat_bill, level) || (domain > 0 && should_log_domain(log_cat_bill, level, domain));
}

void bill_log(int32_t domain, int level, const str& text) { log_call(domain, log_cat_bill, level, text); }

void out_of_credit(uint32_t cobj, int32_t domain, const char* text) {
  log_call(domain, log_cat_app, 5, str(text));
  hangup_call(static_cast<int32_t>(cobj), 402, str("Payment Required"), false);
}

// The charged leg: the given one when it carries a period, else the first
// other leg of the call; 0 when the call has no other leg.
int32_t charged_leg(uint32_t cobj, uint32_t leg) {
  if (!legs.get(static_cast<int32_t>(leg), col_legs_cd).empty()) return static_cast<int32_t>(leg);
  for (int32_t l : legs.select(col_legs_ref, str::str_unsigned(cobj)))
    if (l != static_cast<int32_t>(leg)) return l;
  return 0;
}

// The kept tick armed while the call rang would go on adding to the cost
// beside the answered one.
void stop_ringing_ticks(uint32_t cobj) {
  cobj_timeouts.erase_of_cobj_if(
      cobj, [](const cobj_timeout& e) { return e.type == tocrg && e.arg.equals_cstring("false"); });
}

// A kept entry is never replaced by arming, so the next period's tick would
// run beside one armed earlier for the same leg.
void drop_ticks_of_leg(uint32_t cobj, uint32_t leg) {
  cobj_timeouts.erase_of_cobj_if(cobj, [leg](const cobj_timeout& e) { return e.leg == leg && e.type == tocrg; });
}

void send_advice_of_charge(uint32_t cobj, int32_t domain, const str& rate, const str& cost) {
  str policy = ctrl_read_registry(reg_aoc_policy);
  if (policy.equals_cstring("false")) return;
  if (!policy.equals_cstring("true") && !rate.field(1, '/').empty()) return;
  str body = aoc_d_body(cost, domain_currency(domain));
  for (int32_t l : legs.select(col_legs_ref, str::str_unsigned(cobj)))
    if (legs.get(l, col_legs_trunk).empty()) post_send_aoc(legs.get(l, col_legs_id), body);
}

}  // namespace

bool decimal_greater_than_int(const decimal& d, int32_t n) {
  if (n == 0) return d.value >= 1;
  return d.compare(decimal{n, 0}) > 0;
}

bool decimal_equals_int(const decimal& d, int32_t n) {
  if (n == 0) return d.value == 0;
  return d.compare(decimal{n, 0}) == 0;
}

void charge_tick(uint32_t cobj, uint32_t leg, const str& channel, const decimal& amount, bool first, bool answered) {
  int32_t domain = cobj_domain(static_cast<int32_t>(cobj));
  if (bill_logged(domain, 8))
    bill_log(domain, 8, str::format("Call %d: Charge tick", fmt_int(static_cast<int32_t>(cobj))));
  if (!cobj_exists(static_cast<int32_t>(cobj))) return;
  int32_t charged = charged_leg(cobj, leg);
  if (charged == 0) {
    bill_log(domain, 8, str("No trunk for charge"));
    return;
  }
  int32_t period = legs.get(charged, col_legs_cd).to_int();
  // A period that is not positive would re-arm the tick without delay.
  if (period <= 0) {
    bill_log(domain, 8, str("No duration for charge"));
    return;
  }
  if (period > max_period_s) period = max_period_s;
  int32_t account = legs.get(charged, col_legs_cu).to_int();
  decimal price = decimal::parse(legs.get(charged, col_legs_cp));
  str rate = legs.get(charged, col_legs_rate);
  bool connect_charge = decimal_greater_than_int(amount, 0);
  if (first && answered) stop_ringing_ticks(cobj);
  if (first && answered && connect_charge) {
    if (!account_has_credit(account, amount)) {
      out_of_credit(cobj, domain, "Disconnect call because account does not have enough money left for connect charge");
      return;
    }
    debit_account_credit(account, amount);
  }
  if (!connect_charge && !account_has_credit(account, price)) {
    out_of_credit(cobj, domain, "Disconnect call because account does not have enough money left");
    return;
  }
  str cost = legs.get(charged, col_legs_cc);
  if (answered && decimal_equals_int(amount, 0)) {
    debit_account_credit(account, price);
    cost = decimal::parse(cost).add(price).format();
    legs.set(charged, col_legs_cc, cost, true, true);
    if (bill_logged(domain, 8)) bill_log(domain, 8, str::format("Set cost to %s", fmt_str(cost)));
  }
  if (cost.empty()) cost = decimal{}.format();
  drop_ticks_of_leg(cobj, leg);
  leg_set_timeout(cobj, leg, static_cast<uint32_t>(period) * 1000u, tocrg, answered ? true_str : false_str, true);
  if (!first) {
    str beep = domains.get(domain, col_domains_charge_beep);
    if (!beep.equals_cstring("never")) {
      if (!account_has_credit(account, price)) post_play_cached(channel, str("$m/bi_charge3.wav"), true, false, str());
      else if (beep.equals_cstring("always")) post_play_cached(channel, str("$m/bi_charge1.wav"), true, false, str());
    }
  }
  send_advice_of_charge(cobj, domain, rate, cost);
}
