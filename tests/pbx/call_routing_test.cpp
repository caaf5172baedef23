// Incoming calls from the report of the server side to the hand-over: the
// refusals, the call object and its first leg, the caller's score word, the
// anonymous rewrite and the special paths (Teams, Replaces, cell phone).
#include "pbx/call_routing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "bus/call_event_tags.h"
#include "bus/soap_message.h"
#include "db/settings/registry.h"
#include "integrations/action_url_standin.h"
#include "pbx/cobj_kind_standin.h"
#include "pbx/dial_number.h"
#include "pbx/starcode_cobj_standin.h"
#include "pbx/stir_score.h"
#include "pbx/user_calls.h"
#include "pbx/wakeup_elements_standin.h"
#include "scripting/lookup_scripts_standin.h"
#include "tests/pbx/call_fixture.h"
#include "tests/support/log_capture.h"

namespace call_test {
namespace {

// What the routing decided, one text each: "dial u<user> p<plan> c<cobj>
// <number>", "answer <port> <code> <reason>", "codecs <port> <list> <lock>
// <count> <dtmf>", "lookup <provider> <from> <to>", "star c<cobj> <code>".
std::vector<std::string>& decided() {
  static std::vector<std::string> d;
  return d;
}

std::string field(const soap_field_list& fields, int32_t tag) {
  std::string value;
  for (const auto& [t, v] : fields)
    if (t == tag) value = v;
  return value;
}

// The kind-65 and kind-63 messages posted down, as texts.
void collect_posted() {
  for (const str& message : posted_down) {
    soap_parsed p = soap_parse(message);
    if (p.kind == 65)
      decided().push_back("answer " + field(p.fields, 19) + " " + field(p.fields, 136) + " " + field(p.fields, 137));
    else if (p.kind == 72)
      decided().push_back("pcap");
    else if (p.kind == 63)
      decided().push_back("codecs " + field(p.fields, 19) + " " + field(p.fields, 27) + " " + field(p.fields, 28) +
                          " " + field(p.fields, 29) + " " + field(p.fields, 47));
  }
  posted_down.clear();
}

// APP, TRUNK and BILL lines are kept too.
class route_log_capture : public log_capture {
 public:
  route_log_capture() {
    for (int c : {log_cat_app, log_cat_trunk, log_cat_bill}) {
      saved_[c] = system_log.level[c];
      system_log.level[c] = 9;
    }
  }
  ~route_log_capture() {
    for (int c : {log_cat_app, log_cat_trunk, log_cat_bill}) system_log.level[c] = saved_[c];
  }

 private:
  uint32_t saved_[32] = {};
};

class routing : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    for (table* tb : {&domain_alias, &adrbook, &registrations, &attendants, &dial_plan}) {
      tb->set_persist(false);
      tb->clear();
    }
    decided().clear();
    saved_fill = ctrl_read_registry(reg_fill_chars);
    set_registry_value(reg_fill_chars, str(". -()/"));
    set_registry_value(reg_rewrite_anonymous, str());
    set_registry_value(reg_spam_provider, str());
    saved_lock = ctrl_read_registry(reg_codec_lock);
    set_registry_value(reg_codec_lock, str("false"));
    anonymous_rewrite_counter() = 1;
    dial_number_observer = [](int32_t u, int32_t p, int32_t c, const str& number) {
      collect_posted();
      decided().push_back("dial u" + n(u) + " p" + n(p) + " c" + n(c) + " " + t(number));
    };
    js_lookup_observer = [](int32_t, const str& provider, const str& from, const str& to) {
      decided().push_back("lookup " + t(provider) + " " + t(from) + " " + t(to));
    };
    cobj_kind_observer = [](const char* handler, int32_t c, const str& arguments) {
      if (std::string(handler) != "starcode process") return;
      collect_posted();
      decided().push_back("star c" + n(c) + " " + t(arguments.field(0, ' ')));
    };
    d = domain();
    domains.set(d, col_domains_name, str("example.com"), false, false);
    row(domain_alias, {{&col_domain_alias_name, "example.com"}, {&col_domain_alias_domain, n(d)}});
    alice = acct(d, "100");
    bob = acct(d, "101");
  }

  void TearDown() override {
    dial_number_observer = nullptr;
    js_lookup_observer = nullptr;
    cobj_kind_observer = nullptr;
    set_registry_value(reg_fill_chars, saved_fill);
    set_registry_value(reg_codec_lock, saved_lock);
    set_registry_value(reg_rewrite_anonymous, str());
    set_registry_value(reg_spam_provider, str());
    for (table* tb : {&domain_alias, &adrbook, &registrations, &attendants, &dial_plan}) tb->clear();
    call_world::TearDown();
  }

  // An account whose primary alias is its name, as user_name reads it.
  static int32_t acct(int32_t domain_id, const char* name) {
    int32_t a = account(domain_id, name);
    users.set(a, col_users_alias, str::str_int(user_alias.find2(col_user_alias_domain, str::str_int(domain_id),
                                                                  col_user_alias_name, str(name))),
              false, false);
    return a;
  }

  // The record of a call as the server reports it (kind 32).
  static incoming_call_info phone_call(const char* from_user, const char* to_user, const char* port = "7",
                                       const char* trunk = "") {
    incoming_call_info c;
    c.leg_id = port;
    c.call_id = str(("call-" + std::string(port) + "@phone").c_str());
    c.from = name_addr(str(("\"Caller\" <sip:" + std::string(from_user) + "@example.com>;tag=ft").c_str()));
    c.to = name_addr(str(("<sip:" + std::string(to_user) + "@example.com>").c_str()));
    c.request_uri = ::uri(str(("sip:" + std::string(to_user) + "@example.com").c_str()));
    c.contact = name_addr(str("<sip:caller@192.0.2.5>"));
    c.trunk = trunk;
    c.user_agent = "Phone/1";
    return c;
  }

  int32_t trunk(std::initializer_list<std::pair<const str*, std::string>> cells = {}) {
    int32_t id = row(trunks, {{&col_trunks_domain, n(d)}, {&col_trunks_name, "carrier"}});
    for (const auto& [column, value] : cells) trunks.set(id, *column, str(value.c_str()), false, false);
    return id;
  }

  static std::vector<std::string> route(incoming_call_info call) {
    route_user_call(call);
    collect_posted();
    return decided();
  }

  static int32_t last_cobj() {
    int32_t last = 0;
    for (int32_t id : cobjs.all_rows()) last = id;
    return last;
  }

  str saved_fill, saved_lock;
  int32_t d = 0, alice = 0, bob = 0;
};

TEST_F(routing, ExtensionCallBecomesCallObjectWithFirstLegAndIsDialled) {
  route_log_capture log;
  incoming_call_info call = phone_call("100", "101");
  call.privacy = true;
  call.registration = "reg-9";
  call.user_agent = "";
  int32_t reg = row(registrations, {{&col_registrations_callid, "reg-9"}, {&col_registrations_user_agent, "Desk/3"}});
  ASSERT_NE(reg, 0);
  extensions.set(users.get(alice, col_users_id).to_int(), str("codecs"), str("8 0"), false, false);
  std::vector<std::string> got = route(call);

  int32_t c = last_cobj();
  ASSERT_NE(c, 0);
  int32_t l = cobjs.get(c, col_cobjs_leg).to_int();
  ASSERT_TRUE(leg_exists(l));
  EXPECT_EQ(got, (std::vector<std::string>{"codecs 7 8 0 false 256 ", "dial u" + n(alice) + " p0 c" + n(c) + " 101"}));
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_id)), "call-7@phone");
  EXPECT_EQ(cobjs.get(c, col_cobjs_domain).to_int(), d);
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_clip)), "true");
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_score)), "0");
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_state)), "idle");
  EXPECT_NE(t(cobjs.get(c, col_cobjs_from)).find("sip:100@example.com"), std::string::npos);
  EXPECT_NE(t(cobjs.get(c, col_cobjs_oto)).find("sip:101@example.com"), std::string::npos);
  EXPECT_EQ(t(legs.get(l, col_legs_id)), "7");
  EXPECT_EQ(t(legs.get(l, col_legs_cid)), "call-7@phone");
  EXPECT_EQ(t(legs.get(l, col_legs_inbound)), "true");
  EXPECT_EQ(legs.get(l, col_legs_ref).to_int(), c);
  EXPECT_EQ(legs.get(l, col_legs_ext).to_int(), alice);
  EXPECT_EQ(legs.get(l, col_legs_cu).to_int(), alice);
  EXPECT_EQ(t(legs.get(l, col_legs_source)), "extension");
  EXPECT_EQ(t(legs.get(l, col_legs_trunk)), "");
  EXPECT_EQ(t(legs.get(l, col_legs_cell_leg)), "");
  EXPECT_EQ(t(legs.get(l, col_legs_ua)), "Desk/3");
  EXPECT_EQ(t(legs.get(l, col_legs_history)), "<sip:101@example.com>;index=1");
  EXPECT_TRUE(log.has("Port 7: Incoming call in domain example.com on port 7 extension 100")) << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("Call " + n(c) + ": New call created with Call-ID 7"));
}

TEST_F(routing, NewCallActionUrlsAndCaptureFollowTheSettings) {
  users.set(alice, col_users_acturl_newcall, str("{\"url\":\"http://crm/user?c={id}&to={target}\"}"), false, false);
  domains.set(d, col_domains_acturl_newcall, str("{\"url\":\"http://crm/domain?c={id}&to={target}\"}"), false,
              false);
  action_url_observer = [](const action_url_request& r) { decided().push_back("url " + t(r.url)); };
  extensions.set(users.get(alice, col_users_id).to_int(), col_extensions_pcap, str("true"), false, false);
  std::vector<std::string> got = route(phone_call("100", "101"));
  action_url_observer = nullptr;
  const std::string c = n(last_cobj());
  // The capture message may come more than once (the call's other legs are
  // brought in by their row); its presence is what routing decides.
  EXPECT_GE(std::count(got.begin(), got.end(), "pcap"), 1);
  got.erase(std::remove(got.begin(), got.end(), "pcap"), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"url http://crm/user?c=" + c + "&to=101", "url http://crm/domain?c=" + c + "&to=101",
                                           "codecs 7  false 256 ", "dial u" + n(alice) + " p0 c" + c + " 101"}));

  // A trunk call is captured for a destination extension that captures.
  decided().clear();
  users.set(alice, col_users_acturl_newcall, str(), false, false);
  domains.set(d, col_domains_acturl_newcall, str(), false, false);
  int32_t tr = trunk();
  route(phone_call("+4930123456", "100", "8", n(tr).c_str()));
  EXPECT_NE(std::find(decided().begin(), decided().end(), "pcap"), decided().end());
}

// Night mode sends calls from outside elsewhere; a phone's own call is left
// alone.
TEST_F(routing, NightModeRedirectsOnlyCallsFromOutside) {
  domains.set(d, col_domains_flag, str("#t"), false, false);
  domains.set(d, col_domains_night, str("800"), false, false);
  route_log_capture log;
  const int32_t tr = trunk();
  route(phone_call("+4930123456", "100", "8", n(tr).c_str()));
  ASSERT_FALSE(decided().empty());
  EXPECT_EQ(decided().back().substr(decided().back().rfind(' ') + 1), "800");
  EXPECT_TRUE(log.has("Night mode: Redirect all calls to 800"));
  decided().clear();
  route(phone_call("100", "101"));
  ASSERT_FALSE(decided().empty());
  EXPECT_EQ(decided().back().substr(decided().back().rfind(' ') + 1), "101");
}

// The leg keeps the received History-Info, a display name with blanks whole,
// plus the entry for its own request URI.
TEST_F(routing, FirstLegStoresReceivedHistoryInfo) {
  incoming_call_info call = phone_call("100", "101");
  call.history_info = {str("\"Front Desk\" <sip:200@example.com>;index=1")};
  route(call);
  const int32_t l = cobjs.get(last_cobj(), col_cobjs_leg).to_int();
  EXPECT_EQ(t(legs.get(l, col_legs_history)),
            "\"Front Desk\" <sip:200@example.com>;index=1 <sip:101@example.com>;index=1.1");
}

TEST_F(routing, RefusedCallsLeaveNoRows) {
  int32_t mailbox_only = acct(d, "102"), noreg = acct(d, "103"), app = acct(d, "104");
  extensions.set(users.get(mailbox_only, col_users_id).to_int(), str("euse"), str("mailbox"), false, false);
  extensions.set(users.get(noreg, col_users_id).to_int(), str("euse"), str("noreg"), false, false);
  extensions.set(users.get(app, col_users_id).to_int(), str("euse"), str("app"), false, false);
  struct refusal {
    const char* from;
    const char* to;
    const char* expected;
  };
  const refusal cases[] = {
      {"999", "101", "answer 7 404 Not Found"},  // no tenant: neither an extension nor a trunk
      {"102", "101", "answer 7 403 Forbidden"},
      {"103", "101", "answer 7 403 Forbidden"},
      {"104", "101", "answer 7 403 Forbidden"},  // an app user over UDP
      {"100", "", "answer 7 404 Not Found"},     // no destination
  };
  for (const refusal& r : cases) {
    SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
    decided().clear();
    EXPECT_EQ(route(phone_call(r.from, r.to)), std::vector<std::string>{r.expected});
    EXPECT_EQ(cobjs.row_count(), 0);
    EXPECT_EQ(legs.row_count(), 0);
  }
}

TEST_F(routing, BusyCoLinesAnswerTheTrunksCobusyOrGoToCodest) {
  struct busy_case {
    const char* cobusy;
    const char* codest;
    const char* expected;
  };
  const busy_case cases[] = {
      {"486 Busy Here", "", "answer 8 486 Busy Here"},
      {"200 All fine", "", "answer 8 500 All fine"},
      {"", "", "answer 8 500 Line Unavailable"},
      {"x", "", "answer 8 500 Line Unavailable"},
      {"603", "", "answer 8 603 Line Unavailable"},
  };
  for (const busy_case& b : cases) {
    SCOPED_TRACE(b.cobusy);
    decided().clear();
    int32_t tr = trunk({{&col_trunks_cobusy, b.cobusy}, {&col_trunks_codest, b.codest}});
    row(colines, {{&col_colines_trunk, n(tr)}, {&col_colines_leg, "3"}});  // carries a call
    EXPECT_EQ(route(phone_call("+4930123456", "101", "8", n(tr).c_str())), std::vector<std::string>{b.expected});
    EXPECT_EQ(cobjs.row_count(), 0);
  }
  // With codest the call goes there instead of to the account it was for.
  decided().clear();
  int32_t tr = trunk({{&col_trunks_codest, "101"}});
  row(colines, {{&col_colines_trunk, n(tr)}, {&col_colines_leg, "3"}});
  std::vector<std::string> got = route(phone_call("+4930123456", "100", "8", n(tr).c_str()));
  ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
  EXPECT_EQ(got[1], "dial u0 p0 c" + n(last_cobj()) + " 101");
  // A free line is taken by the new leg.
  decided().clear();
  int32_t free_trunk = trunk();
  int32_t line = row(colines, {{&col_colines_trunk, n(free_trunk)}});
  route(phone_call("+4930123456", "101", "9", n(free_trunk).c_str()));
  EXPECT_EQ(colines.get(line, col_colines_leg).to_int(), cobjs.get(last_cobj(), col_cobjs_leg).to_int());
}

TEST_F(routing, TrunkCallSettingsLoopbackAndDialPlans) {
  domains.set(d, col_domains_default_dialplan, str("4"), false, false);
  int32_t plan = row(dial_plan, {});
  int32_t plain = trunk({{&col_trunks_codecs, "0 8"}, {&col_trunks_codec_count, "2"}, {&col_trunks_dtmf_mode, "rfc"}});
  int32_t office = trunk({{&col_trunks_interoffice, "true"}, {&col_trunks_dialplan, n(plan)}});
  int32_t office_bad_plan = trunk({{&col_trunks_interoffice, "true"}, {&col_trunks_dialplan, "77"}});
  int32_t from_user = trunk({{&col_trunks_from_user, "100"}});
  struct plan_case {
    std::string trunk_text;
    std::string expected_codecs;
    std::string expected_dial;
    std::string leg_trunk;
  };
  const plan_case cases[] = {
      {n(plain), "codecs 9 0 8 true 2 rfc", "dial u0 p0", n(plain)},
      {n(office), "codecs 9  true 256 ", "dial u0 p" + n(plan), n(office)},
      {n(office_bad_plan), "codecs 9  true 256 ", "dial u0 p4", n(office_bad_plan)},
      // The trunk's user places the call, but the dial plan stays the trunk's.
      {n(from_user), "codecs 9  false 256 ", "dial u" + n(alice) + " p0", n(from_user)},
      {"lo", "codecs 9  false 256 ", "dial u0 p4", "lo"},
  };
  for (const plan_case& p : cases) {
    SCOPED_TRACE(p.trunk_text);
    decided().clear();
    std::vector<std::string> got = route(phone_call("+4930123456", "101", "9", p.trunk_text.c_str()));
    int32_t c = last_cobj();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], p.expected_codecs);
    EXPECT_EQ(got[1], p.expected_dial + " c" + n(c) + " 101");
    int32_t l = cobjs.get(c, col_cobjs_leg).to_int();
    EXPECT_EQ(t(legs.get(l, col_legs_trunk)), p.leg_trunk);
  }
  // A trunk call with a user of the system is a confirmed cell leg.
  int32_t l = cobjs.get(last_cobj() - 1, col_cobjs_leg).to_int();
  EXPECT_EQ(t(legs.get(l, col_legs_cell_leg)), "confirmed");
  EXPECT_EQ(legs.get(l, col_legs_ext).to_int(), alice);
}

TEST_F(routing, AnonymousCallersByTheirNumberAsTyped) {
  int32_t tr = trunk();
  acct(d, "alice");
  acct(d, "john.doe");
  const std::pair<const char*, const char*> cases[] = {
      {"12", "anonymous"},  {"+12", "0"},        {"123", "0"},    {"Anonymous", "anonymous"},
      {"555-1234", "0"},    {"(030)12", "0"},   {"--", "anonymous"}, {"alice", "0"},
      {"12a", "anonymous"}, {"+", "anonymous"},  {"john.doe", "0"},
  };
  int port = 20;
  for (const auto& [caller, score] : cases) {
    SCOPED_TRACE(caller);
    decided().clear();
    // From a carrier's host, so that the trunk identifies the call even
    // when the user part is an account name.
    incoming_call_info c = phone_call(caller, "101", n(port++).c_str(), n(tr).c_str());
    c.from = name_addr(str(("<sip:" + std::string(caller) + "@carrier.example>").c_str()));
    route(c);
    EXPECT_EQ(t(cobjs.get(last_cobj(), col_cobjs_score)), score);
  }
  // An empty user part is anonymous as well.
  incoming_call_info empty_user = phone_call("x", "101", "40", n(tr).c_str());
  empty_user.from = name_addr(str("<sip:example.com>"));
  route(empty_user);
  EXPECT_EQ(t(cobjs.get(last_cobj(), col_cobjs_score)), "anonymous");
}

TEST_F(routing, AnonymousNumbersTakeTheCounterIntoThePattern) {
  const std::tuple<const char*, uint32_t, const char*> cases[] = {
      {"49XX", 7, "4907"}, {"XXXX", 1, "0001"}, {"0X", 37, "07"}, {"x9x", 123, "193"},
      {"X", 10, "0"},      {"", 5, ""},         {"+49", 3, "+49"},
  };
  for (const auto& [pattern, counter, expected] : cases) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(t(anonymous_number(str(pattern), counter)), expected);
  }
}

TEST_F(routing, AnonymousCallerIsRewrittenWhereItsIdentityCameFrom) {
  route_log_capture log;
  set_registry_value(reg_rewrite_anonymous, str("XXXX"));
  int32_t tr = trunk();
  route(phone_call("anonymous", "101", "30", n(tr).c_str()));
  route(phone_call("anonymous", "101", "31", n(tr).c_str()));
  int32_t second = last_cobj();
  EXPECT_NE(t(cobjs.get(second - 1, col_cobjs_from)).find("sip:0001@"), std::string::npos);
  EXPECT_NE(t(cobjs.get(second, col_cobjs_from)).find("sip:0002@"), std::string::npos);
  EXPECT_EQ(t(cobjs.get(second, col_cobjs_score)), "anonymous");
  EXPECT_TRUE(log.has("Port 31: Reformat anonymous from \"anonymous\" to \"0002\""));
  EXPECT_EQ(anonymous_rewrite_counter(), 3u);
}

TEST_F(routing, TrunkCallerScoreFromAddressBookOrLookup) {
  int32_t tr = trunk();
  auto entry = [&](const char* number, const char* type, const char* user) {
    return row(adrbook, {{&col_adrbook_number, number},
                         {&col_adrbook_type, type},
                         {&col_adrbook_domain, n(d)},
                         {&col_adrbook_user, user},
                         {&col_adrbook_melody, "bells"}});
  };
  entry("+491111", "white", "");
  entry("+492222", "black", n(bob).c_str());
  entry("+493333", "friend", "");
  struct score_case {
    const char* caller;
    const char* ext_found;
    const char* domain_found;
    const char* score;
    const char* melody;
  };
  const score_case cases[] = {
      {"+491111", "s1", "d1", "white", "bells"},  {"+492222", "", "", "black", "bells"},
      {"+493333", "s1", "d1", "s1", "bells"},     {"+493333", "", "d1", "d1", "bells"},
      {"+493333", "", "", "adrbook", "bells"},    {"+494444", "s1", "d1", "0", ""},
  };
  int port = 50;
  for (const score_case& s : cases) {
    SCOPED_TRACE(std::string(s.caller) + " " + s.ext_found + " " + s.domain_found);
    extensions.set(users.get(bob, col_users_id).to_int(), str("score_found"), str(s.ext_found), false, false);
    domains.set(d, col_domains_score_found, str(s.domain_found), false, false);
    route(phone_call(s.caller, "101", n(port++).c_str(), n(tr).c_str()));
    EXPECT_EQ(t(cobjs.get(last_cobj(), col_cobjs_score)), s.score);
    EXPECT_EQ(t(cobjs.get(last_cobj(), col_cobjs_melody)), s.melody);
  }

  // The SPAM lookup runs only with spamreject.
  domains.set(d, col_domains_spamreject, str("true"), false, false);
  set_registry_value(reg_spam_provider, str("adrbook"));
  domains.set(d, col_domains_score_not_found, str("unknown"), false, false);
  route(phone_call("+495555", "101", "60", n(tr).c_str()));
  EXPECT_EQ(t(cobjs.get(last_cobj(), col_cobjs_score)), "unknown");
  domains.set(d, col_domains_score_not_found, str(), false, false);
  route(phone_call("+495555", "101", "61", n(tr).c_str()));
  EXPECT_EQ(t(cobjs.get(last_cobj(), col_cobjs_score)), "");

  decided().clear();
  set_registry_value(reg_spam_provider, str("tellows"));
  route(phone_call("+495555", "101", "62", n(tr).c_str()));
  EXPECT_EQ(decided().front(), "lookup tellows +495555 101");
  EXPECT_EQ(t(cobjs.get(last_cobj(), col_cobjs_score)), "0");  // the lookup declined
  decided().clear();
  trunks.set(tr, col_trunks_spam, str("false"), false, false);
  route(phone_call("+495555", "101", "63", n(tr).c_str()));
  EXPECT_EQ(decided().front().rfind("codecs", 0), 0u);
}

TEST_F(routing, StirShakenStatusGivesTheScoreAndLeavesNoParameters) {
  struct stir_case {
    const char* stir;
    const char* number;
    const char* score;
    const char* stripped;
  };
  const stir_case cases[] = {
      {"", "+4930;verstat=TN-Validation-Passed", "0", "+4930;verstat=TN-Validation-Passed"},
      {"{\"default\":5}", "+4930", "5", "+4930"},
      {"{\"default\":5,\"mapping\":{\"tn-validation-passed\":1}}", "+4930;verstat=TN-Validation-Passed", "1",
       "+4930"},
      {"{\"mapping\":{\"tn-validation-passed\":1}}", "+4930;verstat=No-TN-Validation", "0", "+4930"},
      {"{\"default\":5,\"mapping\":{\"tn-validation-failed\":9,\"tn-validation-passed\":1}}",
       "+4930;VERSTAT=TN-Validation-Failed;verstat=TN-Validation-Passed", "9", "+4930"},
      {"{\"mapping\":{\"TN-Validation-Passed\":1}}", "+4930;verstat=TN-Validation-Passed", "0", "+4930"},
      {"{\"default\":2}", "+4930;user=phone;verstat", "2", "+4930"},
      {"not json", "+4930;verstat=x", "0", "+4930"},
  };
  for (const stir_case& c : cases) {
    SCOPED_TRACE(std::string(c.stir) + " " + c.number);
    int32_t tr = trunk({{&col_trunks_stir, c.stir}});
    str score("0");
    name_addr caller(str(("<sip:" + std::string(c.number) + "@carrier.example>").c_str()));
    name_addr shown = caller;
    apply_stir_score(tr, d, score, caller, shown);
    EXPECT_EQ(t(score), c.score);
    EXPECT_EQ(t(caller.get_uri().user_or_number()), c.stripped);
    EXPECT_EQ(t(shown.get_uri().user_or_number()), c.stripped);
  }
}

TEST_F(routing, TeamsTrunkDialsTheAccountOrTheNumber) {
  route_log_capture log;
  acct(d, "4100");
  // The trunk's calls need a destination before the Teams path redials
  // them: here the domain's default destination, whatever the number.
  domains.set(d, col_domains_defaa, str("101"), false, false);
  int32_t teams = trunk(
      {{&col_trunks_teams, "TRUE"}, {&col_trunks_country_code, "49"}, {&col_trunks_dial_extension, "!"}});
  int32_t no_cc = trunk({{&col_trunks_teams, "true"}, {&col_trunks_dial_extension, "!"}});
  struct teams_case {
    int32_t trunk;
    const char* number;
    const char* dialled;
    const char* line;
  };
  const teams_case cases[] = {
      {teams, "+49100", "100", "Call from TEAMS trunk with +CC to account 100"},
      {teams, "+4100", "4100", "Call from TEAMS trunk with + to account 4100"},
      {teams, "+49555", "+49555", "Call from TEAMS trunk with no +CC to number +49555"},
      {teams, "030123", "030123", "Call from TEAMS trunk with no +CC to number 030123"},
      {no_cc, "+100", "100", "Call from TEAMS trunk with +CC to account 100"},
  };
  int port = 70;
  for (const teams_case& c : cases) {
    SCOPED_TRACE(c.number);
    decided().clear();
    route(phone_call("+4930123456", c.number, n(port++).c_str(), n(c.trunk).c_str()));
    ASSERT_FALSE(decided().empty());
    EXPECT_EQ(decided().back(), "dial u0 p0 c" + n(last_cobj()) + " " + c.dialled);
    EXPECT_TRUE(log.has(c.line));
  }
}

TEST_F(routing, TeamsUserCallsTheAccountOrTheGlobalNumber) {
  route_log_capture log;
  int32_t teams_user = acct(d, "300");
  extensions.set(users.get(teams_user, col_users_id).to_int(), str("euse"), str("teams"), false, false);
  int32_t tr = trunk({{&col_trunks_teams, "true"}, {&col_trunks_country_code, "49"}, {&col_trunks_from_user, "300"}});
  acct(d, "49101");
  struct case_t {
    const char* number;
    const char* dialled;
  };
  // The account test without "+" comes before the one without "+" and the
  // country code.
  const case_t cases[] = {{"+49101", "49101"}, {"+49100", "100"}, {"+4930555", "+4930555"}};
  int port = 80;
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.number);
    decided().clear();
    route(phone_call("+491701234", c.number, n(port++).c_str(), n(tr).c_str()));
    EXPECT_EQ(decided().back(), "dial u" + n(teams_user) + " p0 c" + n(last_cobj()) + " " + c.dialled);
  }
  EXPECT_TRUE(log.has("Received call for TEAMS extension 300@example.com, call account 49101"));
  EXPECT_TRUE(log.has("Received call for TEAMS extension 300@example.com, call destination +4930555"));
}

TEST_F(routing, CellPhoneGetsTheMenuOrACallBack) {
  int32_t tr = trunk({{&col_trunks_from_user, "100"}});
  // No menu code: dialled like any call.
  route(phone_call("+491701234", "100", "90", n(tr).c_str()));
  EXPECT_EQ(decided().back(), "dial u" + n(alice) + " p0 c" + n(last_cobj()) + " 100");

  domains.set(d, col_domains_code_cm, str("*77"), false, false);
  decided().clear();
  route(phone_call("+491701234", "100", "91", n(tr).c_str()));
  EXPECT_NE(std::find(decided().begin(), decided().end(), "star c" + n(last_cobj()) + " *77"), decided().end());
  EXPECT_EQ(t(cobjs.get(last_cobj(), col_cobjs_type)), "starcode");

  // Another extension is dialled normally.
  decided().clear();
  route(phone_call("+491701234", "101", "92", n(tr).c_str()));
  EXPECT_EQ(decided().back(), "dial u" + n(alice) + " p0 c" + n(last_cobj()) + " 101");

  // The cell phone's leg is a trunk leg: the trunk's ring180 picks the
  // provisional answer, not the system's.
  extensions.set(users.get(alice, col_users_id).to_int(), str("cell_callback"), str("true"), false, false);
  trunks.set(tr, col_trunks_ring180, str("true"), false, false);
  decided().clear();
  route(phone_call("+491701234", "100", "93", n(tr).c_str()));
  EXPECT_EQ(decided().back(), "answer 93 180 Ringing");
  EXPECT_EQ(t(cobjs.get(last_cobj(), col_cobjs_state)), "alerting");
  EXPECT_EQ(wakeup_elements_pending(alice, str("cell_callback")), 1);
  remove_wakeup_elements(alice, str("cell_callback"));
  trunks.set(tr, col_trunks_ring180, str(), false, false);
  set_registry_value(reg_ring180, str("true"));
  decided().clear();
  route(phone_call("+491701234", "100", "95", n(tr).c_str()));
  set_registry_value(reg_ring180, str());
  EXPECT_EQ(decided().back(), "answer 95 183 Session Progress");
  EXPECT_EQ(wakeup_elements_pending(alice, str("cell_callback")), 1);
  remove_wakeup_elements(alice, str("cell_callback"));

  extensions.set(users.get(alice, col_users_id).to_int(), str("no_vpa"), str("true"), false, false);
  decided().clear();
  route(phone_call("+491701234", "100", "94", n(tr).c_str()));
  EXPECT_EQ(decided().back(), "dial u" + n(alice) + " p0 c" + n(last_cobj()) + " 100");
}

TEST_F(routing, HotDeskingIntercomAndEmergencyConflicts) {
  route_log_capture log;
  int32_t desk = acct(d, "200");
  extensions.set(users.get(desk, col_users_id).to_int(), col_extensions_cfr, str("100"), false, false);
  domains.set(d, col_domains_code_cfr, str("*65"), false, false);
  domains.set(d, col_domains_e911, str("911"), false, false);
  acct(d, "911");

  route(phone_call("100", "101", "11"));
  EXPECT_EQ(decided().back(), "dial u" + n(desk) + " p0 c" + n(last_cobj()) + " 101");
  EXPECT_TRUE(log.has("Port 11: Calling from Hot Desking extension 100"));
  EXPECT_NE(t(cobjs.get(last_cobj(), col_cobjs_from)).find("sip:200@"), std::string::npos);
  // Not for the hot-desking code or an emergency number.
  for (const char* to : {"*65", "911"}) {
    SCOPED_TRACE(to);
    route(phone_call("100", to, "12"));
    EXPECT_EQ(decided().back(), "dial u" + n(alice) + " p0 c" + n(last_cobj()) + " " + to);
  }
  EXPECT_TRUE(log.has("Port 12: Calling user 911 conflicts with an emergency number"));

  incoming_call_info intercom = phone_call("101", "100", "13");
  intercom.auto_answer = "true";
  route(intercom);
  EXPECT_TRUE(log.has("Call " + n(last_cobj()) + ": intercom star code is not set on domain example.com or dialing "
                      "a non-extension destination"));
  EXPECT_EQ(decided().back(), "dial u" + n(bob) + " p0 c" + n(last_cobj()) + " 100");
  domains.set(d, col_domains_code_intercom, str("*90"), false, false);
  route(intercom);
  EXPECT_EQ(decided().back(), "dial u" + n(bob) + " p0 c" + n(last_cobj()) + " *90100");
}

TEST_F(routing, LookupAnswerRoutesTheRebuiltCall) {
  int32_t tr = trunk();
  str raw = soap_tlv_int(soap_tag::call_id, 15) + soap_tlv(soap_tag::incoming_call_id, str("look@carrier")) +
            soap_tlv(soap_tag::from, str("\"Old\" <sip:+4930111@carrier>;tag=1")) +
            soap_tlv(soap_tag::to, str("<sip:101@example.com>")) +
            soap_tlv(soap_tag::request_target, str("sip:101@example.com")) +
            soap_tlv(soap_tag::trunk, str(n(tr).c_str()));
  route_lookup_answer(raw, 0, str(), str("New Name"), str("+4930222"), str(), str(), str("chime"));
  int32_t c = last_cobj();
  ASSERT_NE(c, 0);
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_score)), "0");
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_melody)), "chime");
  EXPECT_NE(t(cobjs.get(c, col_cobjs_from)).find("New Name"), std::string::npos);
  EXPECT_NE(t(cobjs.get(c, col_cobjs_from)).find("+4930222"), std::string::npos);
  route_lookup_answer(raw, 42, str("sip:100@example.com"), str(), str(), str(), str(), str());
  EXPECT_EQ(t(cobjs.get(last_cobj(), col_cobjs_score)), "42");
  EXPECT_EQ(decided().back(), "dial u0 p0 c" + n(last_cobj()) + " 100");
}

// A call of alice with bob whose legs are in the given states; bob's leg
// is the one the new INVITE names.
class replacing : public routing {
 protected:
  void SetUp() override {
    routing::SetUp();
    call_id_c = call(d, "<sip:100@example.com>", "<sip:101@example.com>", "orig@phone");
    alice_leg = leg(call_id_c, alice, true, "1");
    bob_leg = leg(call_id_c, bob, false, "2");
    // Alice called: hers is the call's first leg, which an answer on the
    // call keeps while it ends the other legs.
    cobjs.set(call_id_c, col_cobjs_leg, str::str_int(alice_leg), true, true);
    legs.set(bob_leg, col_legs_cid, str("bob-dialog"), true, true);
    legs.set(bob_leg, col_legs_from, str("<sip:100@example.com>;tag=pbx"), true, true);
    legs.set(bob_leg, col_legs_to, str("<sip:101@example.com>;tag=bob"), true, true);
    legs.set(alice_leg, col_legs_state, str("connected"), true, true);
    carol = acct(d, "102");
  }

  // The Replaces INVITE of `from_user`; answers the new call's call object.
  int32_t replace(const char* from_user, const char* replaces, const char* to = "101") {
    incoming_call_info c = phone_call(from_user, to, "40");
    c.replaces = replaces;
    decided().clear();
    route(c);
    return last_cobj();
  }

  int32_t call_id_c = 0, alice_leg = 0, bob_leg = 0, carol = 0;
};

TEST_F(replacing, OnlyAMatchingDialogOfTheCallersDomainInTheRightStateIsTakenOver) {
  struct replace_case {
    const char* caller;
    const char* bob_state;
    const char* replaces;
    bool taken;
  };
  const replace_case cases[] = {
      {"101", "onhold", "bob-dialog;to-tag=pbx;from-tag=bob", true},
      {"101", "holding", "bob-dialog;from-tag=bob;to-tag=pbx", true},
      {"101", "onhold", " bob-dialog ; To-Tag=pbx ;FROM-TAG=bob", true},
      {"101", "connected", "bob-dialog;to-tag=pbx;from-tag=bob", false},   // not held, holding or ringing
      {"101", "onhold", "nobody;to-tag=pbx;from-tag=bob", false},         // no such dialog
      {"101", "onhold", "bob-dialog;to-tag=bob;from-tag=pbx", false},     // tags swapped
      {"101", "onhold", "bob-dialog;to-tag=pbx", false},                  // a tag missing
      {"101", "onhold", "bob-dialog", false},
      {"102", "onhold", "bob-dialog;to-tag=pbx;from-tag=bob", true},      // may pick up by default
  };
  for (const replace_case& r : cases) {
    SCOPED_TRACE(std::string(r.caller) + " " + r.bob_state + " " + r.replaces);
    legs.set(bob_leg, col_legs_state, str(r.bob_state), true, true);
    int32_t new_cobj = replace(r.caller, r.replaces);
    int32_t new_leg = legs.find(col_legs_id, str("40"));
    ASSERT_NE(new_leg, 0);
    if (r.taken) {
      EXPECT_EQ(legs.get(new_leg, col_legs_ref).to_int(), call_id_c);
      EXPECT_NE(std::find(decided().begin(), decided().end(), "answer 40 200 Ok"), decided().end());
      // Alice keeps her call; only the replaced dialog ends.
      EXPECT_EQ(t(legs.get(alice_leg, col_legs_state)), "connected");
      EXPECT_EQ(t(legs.get(bob_leg, col_legs_state)), "terminated");
    } else {
      EXPECT_EQ(legs.get(new_leg, col_legs_ref).to_int(), new_cobj);
      EXPECT_NE(std::find(decided().begin(), decided().end(), "answer 40 404 Not Available"), decided().end());
    }
    // Start each case afresh.
    legs.set(new_leg, col_legs_ref, str::str_int(new_cobj), true, true);
    legs.delete_row(new_leg);
    cobj_delete_timers.clear();
  }
}

TEST_F(replacing, NoTakeOverAcrossDomainsOrWithoutPickupRights) {
  legs.set(bob_leg, col_legs_state, str("onhold"), true, true);
  // The same Call-ID in another domain's call is not found from here.
  int32_t other = domain();
  domains.set(other, col_domains_name, str("other.example"), false, false);
  row(domain_alias, {{&col_domain_alias_name, "other.example"}, {&col_domain_alias_domain, n(other)}});
  int32_t mallory = acct(other, "666");
  ASSERT_NE(mallory, 0);
  incoming_call_info c = phone_call("666", "101", "41");
  c.from = name_addr(str("<sip:666@other.example>;tag=m"));
  c.replaces = "bob-dialog;to-tag=pbx;from-tag=bob";
  route(c);
  int32_t new_leg = legs.find(col_legs_id, str("41"));
  EXPECT_NE(legs.get(new_leg, col_legs_ref).to_int(), call_id_c);
  EXPECT_NE(std::find(decided().begin(), decided().end(), "answer 41 404 Not Available"), decided().end());

  // Carol's own group holds "pickup" only among its members, so she (no
  // party of the call) may not take bob's dialog; alice, a party, still may.
  for (table* tb : {&groups, &group_members, &group_permissions}) {
    tb->set_persist(false);
    tb->clear();
  }
  int32_t g = row(groups, {{&col_groups_domain, n(d)}});
  row(group_permissions, {{&col_group_permissions_ref, n(g)}, {&col_group_permissions_name, "pickup"}});
  row(group_members, {{&col_group_members_ref, n(g)}, {&col_group_members_user, n(carol)}});
  int32_t refused = replace("102", "bob-dialog;to-tag=pbx;from-tag=bob");
  EXPECT_EQ(legs.get(legs.find(col_legs_id, str("40")), col_legs_ref).to_int(), refused);
  legs.delete_row(legs.find(col_legs_id, str("40")));
  replace("100", "bob-dialog;to-tag=pbx;from-tag=bob");
  EXPECT_EQ(legs.get(legs.find(col_legs_id, str("40")), col_legs_ref).to_int(), call_id_c);
  for (table* tb : {&groups, &group_members, &group_permissions}) tb->clear();
}

TEST_F(replacing, DamagedReplacesTextsEndTheNewCall) {
  legs.set(bob_leg, col_legs_state, str("onhold"), true, true);
  const char* cases[] = {";", ";;;", "bob-dialog;", "bob-dialog;to-tag=;from-tag=", "bob-dialog;=pbx;=bob",
                         ";to-tag=pbx;from-tag=bob", "bob-dialog to-tag=pbx from-tag=bob",
                         "bob-dialog;to-tag;from-tag", "\x01;to-tag=\x02", "bob-dialog;to-tag=pbx;from-tag=bobx"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    int32_t new_cobj = replace("101", text);
    int32_t new_leg = legs.find(col_legs_id, str("40"));
    ASSERT_NE(new_leg, 0);
    EXPECT_EQ(legs.get(new_leg, col_legs_ref).to_int(), new_cobj);
    legs.delete_row(new_leg);
    cobj_delete_timers.clear();
  }
}

TEST_F(replacing, PickupCodeDestinationsAreDialledAndServiceCallsNeedAPickup) {
  domains.set(d, col_domains_code_pickup, str("*8"), false, false);
  replace("101", "bob-dialog;to-tag=pbx;from-tag=bob", "*8101");
  EXPECT_EQ(decided().back(), "dial u" + n(bob) + " p0 c" + n(last_cobj()) + " *8101");

  // A ringing mailbox call that nobody may pick up ends the new call.
  legs.delete_row(legs.find(col_legs_id, str("40")));
  cobjs.set(call_id_c, col_cobjs_type, str("mailbox"), true, true);
  int32_t new_cobj = replace("101", "bob-dialog;to-tag=pbx;from-tag=bob");
  EXPECT_EQ(legs.get(legs.find(col_legs_id, str("40")), col_legs_ref).to_int(), new_cobj);
  EXPECT_NE(std::find(decided().begin(), decided().end(), "answer 40 404 Not Available"), decided().end());
}

}  // namespace
}  // namespace call_test

namespace call_test {
namespace {

// Damaged reports from the server never crash the routing: each ends in one
// answer to the leg or one call object handed on.
TEST_F(routing, DamagedReportsEndInAnAnswerOrACall) {
  int32_t tr = trunk({{&col_trunks_stir, "{\"mapping\":"}, {&col_trunks_cobusy, "abc def"}});
  struct damaged {
    const char* from;
    const char* to;
    const char* request;
    const char* trunk;
    const char* replaces;
  };
  const std::string tr_text = n(tr);
  const damaged cases[] = {
      {"", "", "", "", ""},
      {"<>", "<>", "sip:", "", ""},
      {"<sip:100@example.com", "sip:@", "sip:@example.com", "", ";;"},
      {"\"unterminated <sip:100@example.com>", "<sip:101@example.com>", "sip:101@example.com", "", "x"},
      {"<sip:;verstat=@carrier>", "<tel:>", "tel:", tr_text.c_str(), ""},
      {"<sip:+49;verstat=TN-Validation-Passed;verstat=@carrier>", "<sip:101@example.com>", "sip:101@example.com",
       tr_text.c_str(), ""},
      {"<sip:100@example.com>", "<sip:101@example.com>", "sip:101@example.com", "abc", ""},
      {"<sip:100@example.com>", "<sip:101@example.com>", "sip:101@example.com", "-1", ""},
      {"<sip:100@example.com>", "<sip:101@example.com>", "sip:101@example.com", "99999999999", ""},
      {"<sip:\x01\x02@example.com>", "<sip:\x7f@example.com>", "sip:%00@example.com", tr_text.c_str(), ""},
  };
  int port = 100;
  for (const damaged& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " | " + c.to + " | " + c.request + " | " + c.trunk);
    decided().clear();
    incoming_call_info call;
    call.leg_id = str(n(port++).c_str());
    call.call_id = "damaged@x";
    call.from = name_addr(str(c.from));
    call.to = name_addr(str(c.to));
    call.request_uri = ::uri(str(c.request));
    call.trunk = c.trunk;
    call.replaces = c.replaces;
    route(call);
    int answers = 0, dials = 0;
    for (const std::string& d : decided()) {
      answers += d.rfind("answer", 0) == 0;
      dials += d.rfind("dial", 0) == 0;
    }
    EXPECT_EQ(answers + dials, 1) << ::testing::PrintToString(decided());
  }
}

}  // namespace
}  // namespace call_test
