#include "pbx/trunks/outbound_trunk_call.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bus/call_event_tags.h"
#include "bus/soap_message.h"
#include "pbx/billing_standin.h"
#include "pbx/dial_plan.h"
#include "pbx/rates_standin.h"
#include "tests/pbx/routing_world.h"
#include "tests/pbx/trunks/category_levels.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

// What the dial plan answers, in order of the preferences it is asked after.
struct plan_rule {
  int32_t preference;
  int code;
  int32_t trunk;
  const char* destination;
  bool loopback;
  const char* text;
};
std::vector<plan_rule> rules;
std::vector<int32_t> plan_starts;

dial_result plan_answer(int32_t, int32_t start, int32_t& trunk, str& request_uri, int32_t& preference,
                        bool& loopback) {
  plan_starts.push_back(start);
  for (const plan_rule& r : rules) {
    if (r.preference <= start) continue;
    if (r.code == 6) return dial_result{6, str(r.text)};
    trunk = r.trunk;
    request_uri = str(r.destination);
    loopback = r.loopback;
    if (r.code == 0) preference = r.preference;
    return dial_result{r.code, str()};
  }
  return dial_result{1, str()};
}

class outbound_trunk_call : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    dial_plan.set_persist(false);
    dial_plan.clear();
    d = named_domain("a.example");
    a = ext(d, "41", {{"first_name", "Al"}});
    carrier = row(trunks, {{&col_trunks_name, "Carrier"},
                           {&col_trunks_domain, n(d)},
                           {&col_trunks_reg_registrar, "sip.carrier.example"},
                           {&col_trunks_hru, "{replacement}"}});
    plan = row(dial_plan, {{&col_dial_plan_name, "Default"}, {&col_dial_plan_domain, n(d)}});
    c = call(d, "\"Al\" <sip:41@a.example>", "<sip:5551234@a.example>");
    cobjs.set(c, col_cobjs_dialplan, str::str_int(plan), false, false);
    primary = leg(c, a, true, "p1");
    cobjs.set(c, col_cobjs_leg, str::str_int(primary), false, false);
    rules = {{10, 0, carrier, "sip:5551234@sip.carrier.example", false, ""}};
    plan_starts.clear();
    evaluate_dial_plan_hook = plan_answer;
  }
  void TearDown() override {
    evaluate_dial_plan_hook = nullptr;
    rate_lookup_hook = nullptr;
    dial_plan.clear();
    routing_world::TearDown();
  }

  dial_result dial(const char* number, int32_t& new_leg, bool cell = false) {
    dial_result result{99, str("x")};
    call_outbound_trunk(result, new_leg, c, primary, a, str(number), INT32_MIN, cell);
    return result;
  }
  int dial_code(const char* number) {
    int32_t new_leg = 0;
    return dial(number, new_leg).code;
  }

  // Fields of every start-dialog message posted: "trunk|to|contact|codec count".
  static std::vector<std::string> dialogs() {
    using namespace soap_tag;
    return posted_kind(soap_kind::start_dialog, {trunk, to, request_target, codec_count});
  }

  // The History-Info fields of every start-dialog message, blank-joined.
  static std::vector<std::string> histories() {
    std::vector<std::string> out;
    for (const str& m : posted_down) {
      soap_parsed p = soap_parse(m);
      if (p.kind != soap_kind::start_dialog) continue;
      std::string joined;
      for (const auto& [tag, value] : p.fields)
        if (tag == soap_tag::history_info) joined += (joined.empty() ? "" : " ") + value;
      out.push_back(joined);
    }
    return out;
  }

  int32_t d = 0, a = 0, carrier = 0, plan = 0, c = 0, primary = 0;
};

TEST_F(outbound_trunk_call, RefusalsBeforeAnyLeg) {
  struct row_case {
    const char* name;
    const char* euse;
    const char* plan_dnc;
    const char* user_column;    // address-book column of the user's entry, "" none
    const char* user_dnc;
    const char* domain_column;  // the domain's entry
    const char* max_trunk_calls;
    const char* priority;
    int code;
    const char* log;
  };
  const row_case cases[] = {
      {"mailbox-only extension", "mailbox", "", "number", "true", "", "", "", 6,
       "Extension 41 has no permission for outbound calls"},
      {"user list", "", "", "number", "true", "number", "", "", 7,
       "Dialplan \"Default\": 5551234 is on to do-not-call list of the user"},
      {"user list by fax", "", "", "fax", "true", "", "", "", 7,
       "Dialplan \"Default\": 5551234 is on to do-not-call list of the user"},
      {"domain list", "", "", "", "", "mobile", "", "", 8,
       "Dialplan \"Default\": 5551234 is on to do-not-call list of the domain"},
      {"entry without mark", "", "", "number", "false", "", "", "", 0, ""},
      {"plan without do-not-call", "", "false", "number", "true", "number", "", "", 0, ""},
      {"trunk call maximum", "", "", "", "", "", "0", "", 6, ""},
      {"emergency ignores the maximum", "", "", "", "", "", "0", "911", 0, ""},
  };
  for (const row_case& r : cases) {
    SCOPED_TRACE(r.name);
    legs.clear();
    adrbook.clear();
    posted_down.clear();
    primary = leg(c, a, true, "p1");
    cobjs.set(c, col_cobjs_leg, str::str_int(primary), false, false);
    extensions.set(users.get(a, col_users_id).to_int(), col_extensions_euse, str(r.euse), false, false);
    dial_plan.set(plan, col_dial_plan_dnc, str(r.plan_dnc), false, false);
    if (*r.user_column)
      row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_user, n(a)}, {new str(r.user_column), "5551234"},
                    {&col_adrbook_dnc, r.user_dnc}});
    if (*r.domain_column)
      row(adrbook, {{&col_adrbook_domain, n(d)}, {new str(r.domain_column), "5551234"}, {&col_adrbook_dnc, "true"}});
    domains.set(d, col_domains_max_trunk_calls, str(r.max_trunk_calls), false, false);
    cobjs.set(c, col_cobjs_priority, str(r.priority), false, false);
    log_capture log(5);
    category_levels levels({log_cat_trunk, log_cat_app}, 5);
    int32_t new_leg = 0;
    dial_result result = dial("5551234", new_leg);
    EXPECT_EQ(result.code, r.code);
    if (*r.log) EXPECT_TRUE(log.has(r.log)) << ::testing::PrintToString(log.texts());
    EXPECT_EQ(dialogs().size(), r.code == 0 ? 1u : 0u);
    EXPECT_EQ(new_leg != 0, r.code == 0);
    if (r.code == 6 && *r.euse) {
      EXPECT_TRUE(plan_starts.empty());  // refused before the dial plan
    }
    plan_starts.clear();
  }
}

TEST_F(outbound_trunk_call, FirstEntryOfAColumnDecides) {
  row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_user, n(a)}, {&col_adrbook_number, "+4930555"},
                {&col_adrbook_dnc, ""}});
  row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_user, n(a)}, {&col_adrbook_number, "+4930555"},
                {&col_adrbook_dnc, "true"}});
  EXPECT_FALSE(is_on_user_dnc_list(d, a, str("+4930555")));
  EXPECT_FALSE(is_on_domain_dnc_list(d, str("+4930555")));
}

TEST_F(outbound_trunk_call, ForbiddenDestinationCarriesTheRuleText) {
  rules = {{5, 6, 0, "", false, "No premium numbers"}};
  log_capture log(5);
  category_levels levels({log_cat_trunk, log_cat_app}, 5);
  int32_t new_leg = 0;
  dial_result result = dial("1900123", new_leg);
  EXPECT_EQ(result.code, 6);
  EXPECT_EQ(t(result.text), "No premium numbers");
  EXPECT_TRUE(log.has("Destination 1900123 is forbidden"));
  EXPECT_TRUE(dialogs().empty());
}

TEST_F(outbound_trunk_call, TrunkLegAndStartDialog) {
  trunks.set(carrier, col_trunks_request_timeout, str("30"), false, false);
  int32_t new_leg = 0;
  dial_result result = dial("5551234", new_leg, true);
  ASSERT_EQ(result.code, 0);
  ASSERT_NE(new_leg, 0);
  EXPECT_EQ(t(legs.get(new_leg, col_legs_trunk)), n(carrier));
  EXPECT_EQ(t(legs.get(new_leg, col_legs_cu)), n(a));
  EXPECT_EQ(t(legs.get(new_leg, col_legs_cl)), "41");
  EXPECT_EQ(t(legs.get(new_leg, col_legs_cr)), "5551234");
  EXPECT_EQ(t(legs.get(new_leg, col_legs_number)), "5551234");
  EXPECT_EQ(t(legs.get(new_leg, col_legs_inbound)), "false");
  EXPECT_EQ(t(legs.get(new_leg, col_legs_prio)), "10");
  EXPECT_EQ(t(legs.get(new_leg, col_legs_cell_leg)), "alerting");
  EXPECT_TRUE(legs.get(new_leg, col_legs_rate).empty());  // an uncharged domain
  EXPECT_EQ(dialogs(), (std::vector<std::string>{n(carrier) + "|" + t(legs.get(new_leg, col_legs_to)) +
                                                 "|<sip:5551234@sip.carrier.example>|256"}));
  bool armed = false;
  for (const cobj_timeout& e : cobj_timeouts)
    if (e.cobj == static_cast<uint32_t>(c) && e.leg == static_cast<uint32_t>(primary) &&
        raw_text(e.type) == "request-timeout")
      armed = true;
  EXPECT_TRUE(armed);
}

TEST_F(outbound_trunk_call, CodecCountAndRequestTimeoutEdges) {
  struct row_case {
    const char* codec_count;
    const char* timeout;
    const char* expected_count;
  };
  const row_case cases[] = {{"", "", "256"}, {"0", "0", "256"}, {"x", "x", "256"}, {"2", "", "2"}};
  for (const row_case& r : cases) {
    SCOPED_TRACE(r.codec_count);
    posted_down.clear();
    clear_cobj_timeouts();
    trunks.set(carrier, col_trunks_codec_count, str(r.codec_count), false, false);
    trunks.set(carrier, col_trunks_request_timeout, str(r.timeout), false, false);
    ASSERT_EQ(dial_code("5551234"), 0);
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].substr(dialogs()[0].rfind('|') + 1), r.expected_count);
    EXPECT_TRUE(cobj_timeouts.empty());
  }
}

TEST_F(outbound_trunk_call, RatesOfAChargedDomain) {
  domains.set(d, col_domains_bill_plan, str("1"), false, false);
  {
    log_capture log(5);
    category_levels levels({log_cat_trunk, log_cat_app}, 5);
    EXPECT_EQ(dial_code("5551234"), 2);
    EXPECT_TRUE(log.has("No rate found for destination sip:5551234@sip.carrier.example on trunk Carrier"));
  }
  rate_lookup_hook = [](int32_t, const str&, decimal& connect, int32_t& seconds, decimal& price, str& name) {
    connect = decimal::parse(str("0.10"));
    seconds = 60;
    price = decimal::parse(str("0.05"));
    name = str("Local");
    return true;
  };
  int32_t new_leg = 0;
  ASSERT_EQ(dial("5551234", new_leg).code, 0);
  EXPECT_EQ(t(legs.get(new_leg, col_legs_rate)), "Local");
  EXPECT_EQ(t(legs.get(new_leg, col_legs_cp)), "0.05");
  EXPECT_EQ(t(legs.get(new_leg, col_legs_cd)), "60");
  EXPECT_EQ(t(legs.get(new_leg, col_legs_cc)), "0.10");
  EXPECT_EQ(t(legs.get(new_leg, col_legs_cn)), "0.10");
  users.set(a, col_users_credit, str("0.01"), false, false);
  EXPECT_EQ(dial_code("5551234"), 3);
}

TEST_F(outbound_trunk_call, CoLinesFailoverAndTheLineParameter) {
  int32_t backup = row(trunks, {{&col_trunks_name, "Backup"}, {&col_trunks_domain, n(d)},
                                {&col_trunks_hru, "{replacement}"}});
  rules = {{10, 0, carrier, "sip:5551234@sip.carrier.example", false, ""},
           {20, 0, backup, "sip:5551234@backup.example", false, ""}};
  int32_t busy = row(colines, {{&col_colines_trunk, n(carrier)}, {&col_colines_leg, "999"}});
  (void)busy;
  trunks.set(carrier, col_trunks_failover, str("never"), false, false);
  EXPECT_EQ(dial_code("5551234"), 4);
  EXPECT_TRUE(dialogs().empty());

  trunks.set(carrier, col_trunks_failover, str("always"), false, false);
  plan_starts.clear();
  int32_t new_leg = 0;
  ASSERT_EQ(dial("5551234", new_leg).code, 0);
  EXPECT_EQ(plan_starts, (std::vector<int32_t>{INT32_MIN, 10}));
  EXPECT_EQ(t(legs.get(new_leg, col_legs_trunk)), n(backup));

  // A free line with an outbound marking: the parameter goes on the request URI.
  int32_t line = row(colines, {{&col_colines_trunk, n(backup)}, {&col_colines_on, "otg"}, {&col_colines_ov, "7"}});
  rules = {{20, 0, backup, "sip:5551234@backup.example;OTG=1", false, ""}};
  posted_down.clear();
  ASSERT_EQ(dial("5551234", new_leg).code, 0);
  EXPECT_EQ(t(colines.get(line, col_colines_leg)), n(new_leg));
  ASSERT_EQ(dialogs().size(), 1u);
  EXPECT_NE(dialogs()[0].find("<sip:5551234@backup.example;OTG=7>"), std::string::npos) << dialogs()[0];
}

TEST_F(outbound_trunk_call, TeamsNumberSkipsThePlanAndNeverLoops) {
  int32_t teams = row(trunks, {{&col_trunks_name, "Teams"}, {&col_trunks_domain, n(d)}, {&col_trunks_teams, "true"}});
  domains.set(d, col_domains_max_trunk_calls, str("0"), false, false);  // not consulted
  cobjs.set(c, col_cobjs_referred_by, str("<sip:41@a.example>"), false, false);
  int32_t new_leg = 0;
  ASSERT_EQ(dial("+4930123;x;x-m=abc", new_leg).code, 0);
  EXPECT_TRUE(plan_starts.empty());
  EXPECT_EQ(t(legs.get(new_leg, col_legs_trunk)), n(teams));
  EXPECT_EQ(t(legs.get(new_leg, col_legs_prio)), "0");
  EXPECT_EQ(dialogs().back(), n(teams) + "|+4930123;x;x-m=abc|+4930123;x;x-m=abc|256");
  // Not a Teams number: the value is empty, or x-m stands second.
  EXPECT_FALSE(is_teams_number(str("+4930123;x;x-m=")));
  EXPECT_FALSE(is_teams_number(str("+4930123;x-m=abc")));
  EXPECT_TRUE(is_teams_number(str("+4930123;;x;;x-m=abc")));
  // All lines of the Teams trunk busy with failover "always": code 4 at once.
  row(colines, {{&col_colines_trunk, n(teams)}, {&col_colines_leg, "999"}});
  trunks.set(teams, col_trunks_failover, str("always"), false, false);
  EXPECT_EQ(dial_code("+4930123;x;x-m=abc"), 4);
}

TEST_F(outbound_trunk_call, BlockedCallerGetsTheBlockPrefix) {
  trunks.set(carrier, col_trunks_bcp, str("*67"), false, false);
  cobjs.set(c, col_cobjs_clip, str("true"), false, false);
  ASSERT_EQ(dial_code("5551234"), 0);
  EXPECT_EQ(dialogs().back().substr(dialogs().back().rfind("|<")), "|<sip:*675551234@sip.carrier.example>|256");
  cobjs.set(c, col_cobjs_priority, str("911"), false, false);
  ASSERT_EQ(dial_code("5551234"), 0);
  EXPECT_EQ(dialogs().back().substr(dialogs().back().rfind("|<")), "|<sip:5551234@sip.carrier.example>|256");
}

TEST_F(outbound_trunk_call, LocalDestinations) {
  int32_t hunt = ext(d, "600", {}, "hunts");
  (void)hunt;
  struct row_case {
    const char* name;
    int code;
    int32_t trunk;
    const char* destination;
    int expected;
  };
  const row_case cases[] = {
      {"no rule", 1, 0, "", 1},
      {"unknown account", 0, 0, "999", 1},
      {"vanished trunk row", 0, 12345, "42", 1},
      {"extension without registration", 5, 0, "41", 4},
      {"service account", 0, 0, "600", 5},
  };
  for (const row_case& r : cases) {
    SCOPED_TRACE(r.name);
    rules = {{10, r.code, r.trunk, r.destination, false, ""}};
    log_capture log(5);
    category_levels levels({log_cat_trunk, log_cat_app}, 5);
    EXPECT_EQ(dial_code("5551234"), r.expected);
    if (r.expected == 4)
      EXPECT_TRUE(log.has(
          "Could not start call to extension 41 because there is no registration or the extension is busy"));
  }
}

TEST_F(outbound_trunk_call, ExtensionRuleRingsTheExtension) {
  registrations.set_persist(false);
  registrations.clear();
  int32_t b = ext(d, "42");
  int32_t r = row(registrations, {{&col_registrations_tuser, n(b)},
                                  {&col_registrations_contact, "<sip:42@192.0.2.7:5060>"},
                                  {&col_registrations_socket, "udp:3"},
                                  {&col_registrations_adr, "udp:192.0.2.7:5060"}});
  registrations.set(r, col_registrations_callid, str("reg-1"), false, false);
  rules = {{10, 5, 0, "42", false, ""}};
  int32_t new_leg = 0;
  dial_result result = dial("42", new_leg);
  registrations.clear();
  EXPECT_EQ(result.code, 0);
  EXPECT_NE(new_leg, 0);
  EXPECT_EQ(t(legs.get(new_leg, col_legs_ref)), n(c));
  EXPECT_TRUE(legs.get(new_leg, col_legs_trunk).empty());
}

TEST_F(outbound_trunk_call, LoopbackLeg) {
  rules = {{10, 0, 0, "sip:+4930123@a.example;user=phone", true, ""}};
  int32_t new_leg = 0;
  ASSERT_EQ(dial("5551234", new_leg).code, 0);
  ASSERT_NE(new_leg, 0);
  EXPECT_EQ(t(legs.get(new_leg, col_legs_trunk)), "lo");
  EXPECT_EQ(t(legs.get(new_leg, col_legs_cr)), "5551234");
  EXPECT_TRUE(legs.get(new_leg, col_legs_prio).empty());
  EXPECT_EQ(dialogs(), (std::vector<std::string>{"lo|<sip:+4930123@a.example;user=phone>|<sip:+4930123@a.example;user=phone>|256"}));
}

// Every outgoing leg carries the caller's History-Info plus its own entry, one
// level below, numbered by the call's outgoing legs.
TEST_F(outbound_trunk_call, EachOutgoingLegGetsTheNextHistoryIndex) {
  legs.set(primary, col_legs_history, str("\"Front Desk\" <sip:5551234@a.example>;index=1"), false, false);
  cobjs.set(c, col_cobjs_history, str("1"), false, false);
  int32_t first = 0, second = 0;
  ASSERT_EQ(dial("5551234", first).code, 0);
  rules = {{10, 0, 0, "sip:+4930123@a.example;user=phone", true, ""}};
  ASSERT_EQ(dial("5551234", second).code, 0);
  EXPECT_EQ(histories(), (std::vector<std::string>{
                             "\"Front Desk\" <sip:5551234@a.example>;index=1 <sip:5551234@sip.carrier.example>;index=1.2",
                             "\"Front Desk\" <sip:5551234@a.example>;index=1 "
                             "<sip:+4930123@a.example;user=phone>;index=1.3"}));
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_history)), "3");
}

}  // namespace
