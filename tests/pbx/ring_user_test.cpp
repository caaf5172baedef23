// Ringing an account's contacts (the start-dialog messages and leg rows it
// makes) and the end of the ringing when one leg answers.
#include "pbx/ring_user.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bus/call_event_tags.h"
#include "db/accounts/account_settings.h"
#include "db/settings/registry.h"
#include "foundation/text_constants.h"
#include "pbx/cobj_timeouts.h"
#include "tests/pbx/call_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace {

using namespace call_test;
namespace tag = soap_tag;

// One kind-78 message: the first value of each tag, and the credential
// pairs in order.
struct dialog {
  std::map<int32_t, std::string> field;
  std::vector<std::string> credentials;  // "user:password"
  std::string operator[](int32_t t) const {
    auto it = field.find(t);
    return it == field.end() ? std::string() : it->second;
  }
  bool has(int32_t t) const { return field.count(t) != 0; }
};

std::vector<dialog> start_dialogs() {
  std::vector<dialog> out;
  for (const str& m : posted_down) {
    soap_parsed p = soap_parse(m);
    if (p.kind != 78) continue;
    dialog d;
    std::string user;
    for (const auto& [t, value] : p.fields) {
      if (t == tag::user_name) user = value;
      else if (t == tag::password) d.credentials.push_back(user + ":" + value);
      d.field.emplace(t, value);
    }
    out.push_back(d);
  }
  return out;
}

// The kinds of every message posted down, in order.
std::vector<int32_t> posted_kinds() {
  std::vector<int32_t> out;
  for (const str& m : posted_down) out.push_back(soap_parse(m).kind);
  return out;
}

std::vector<int32_t> ids(const resultset& set) {
  std::vector<int32_t> out;
  for (int32_t id : set) out.push_back(id);
  return out;
}

resultset set_of(std::initializer_list<int32_t> rows) {
  resultset out;
  for (int32_t r : rows) out.push_back(r);
  return out;
}

// The SIP category at level 9 for one test, and the log kept.
class sip_log : public log_capture {
  log_levels sip{{log_cat_sip}, 9};
};

class RingUser : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    for (table* tb : extra_tables()) {
      tb->set_persist(false);
      tb->clear();
    }
    for (int index : {static_cast<int>(reg_toheader_ua), static_cast<int>(reg_codec_lock)})
      saved_settings.emplace_back(index, read_registry_unchecked(index));
    set_registry_value(reg_toheader_ua, str());
    set_registry_value(reg_codec_lock, str("true"));
    d = domain();
    domains.set(d, col_domains_name, str("example.com"), false, false);
    alice = named_account(d, "100");
    bob = named_account(d, "101");
    set_account_setting(bob, col_extensions_password, str("bob-secret"));
    set_account_setting(bob, col_extensions_codecs, str("PCMU/8000 PCMA/8000"));
    c = call(d, "\"Alice\" <sip:100@example.com>", "<sip:101@example.com>");
    caller = leg(c, alice, true, "5");
    cobjs.set(c, col_cobjs_leg, str::str_int(caller), false, false);
    cobjs.set(c, col_cobjs_score, str("12"), false, false);
    cobjs.set(c, col_cobjs_diversion, str("<sip:200@example.com>;reason=unconditional"), false, false);
    cobjs.set(c, col_cobjs_referred_by, str("<sip:300@example.com>"), false, false);
    posted_down.clear();
    seen().dirty.clear();
  }

  void TearDown() override {
    read_web_port = nullptr;
    for (const auto& [index, value] : saved_settings) set_registry_value(index, value);
    for (table* tb : extra_tables()) tb->clear();
    call_world::TearDown();
  }

  static std::vector<table*> extra_tables() {
    return {&registrations, &fcmregs, &groups, &group_permissions, &group_members};
  }

  // An extension whose primary alias names it, so user_name finds it.
  static int32_t named_account(int32_t domain_id, const char* name) {
    int32_t a = account(domain_id, name);
    users.set(a, col_users_alias, str::str_int(user_alias.find(col_user_alias_user, str::str_int(a))), false, false);
    return a;
  }

  int32_t registration(const char* user_agent, const char* contact, const char* adr = "udp:192.0.2.7:5060") {
    int32_t r = row(registrations, {{&col_registrations_user_agent, user_agent},
                                    {&col_registrations_contact, contact},
                                    {&col_registrations_socket, "udp:3"},
                                    {&col_registrations_fuser, n(bob)},
                                    {&col_registrations_adr, adr}});
    registrations.set(r, col_registrations_callid, str(("reg-" + n(r)).c_str()), false, false);
    return r;
  }

  int32_t push_registration(const char* token) {
    return row(fcmregs, {{&col_fcmregs_token, token}, {&col_fcmregs_ua, "BrixaPhone/2.0 Android/14"},
                         {&col_fcmregs_user, n(bob)}});
  }

  resultset ring(const resultset_triple& targets, bool keep_from = false, const char* to = "<sip:101@example.com>") {
    return ring_user_registrations(targets, c, caller, name_addr(cobjs.get(c, col_cobjs_from)), name_addr(str(to)),
                                   str("<sip:100@example.com>"), bob, true, keep_from);
  }

  // Everything legs of the others need ignore: no app permission for bob.
  void withhold_app_permission() {
    int32_t group = row(groups, {{&col_groups_domain, n(d)}});
    row(group_permissions, {{&col_group_permissions_ref, n(group)}, {&col_group_permissions_name, "app"}});
  }

  std::vector<std::pair<int, str>> saved_settings;
  int32_t d = 0, alice = 0, bob = 0, c = 0, caller = 0;
};

TEST_F(RingUser, NothingToRingCreatesNothing) {
  resultset_triple none;
  EXPECT_TRUE(ring(none).empty());
  EXPECT_TRUE(posted_down.empty());
  EXPECT_EQ(legs.row_count(), 1);
  EXPECT_TRUE(seen().dirty.empty());
}

TEST_F(RingUser, EachRegistrationGetsALegAndAStartDialog) {
  domains.set(d, col_domains_extn_pai, str("true"), false, false);
  cobjs.set(c, col_cobjs_pcap, str("captures/c1"), false, false);
  int32_t first = registration("Yealink SIP-T46S", "<sip:101@192.0.2.7:5060;transport=udp>");
  int32_t second = registration("Polycom VVX", "<sip:101@192.0.2.8:5062>");
  resultset_triple targets;
  targets.registrations = set_of({first, second});
  std::vector<int32_t> rung = ids(ring(targets));
  ASSERT_EQ(rung.size(), 2u);
  // Each start-dialog is followed by its capture request.
  EXPECT_EQ(posted_kinds(), (std::vector<int32_t>{78, 72, 78, 72}));
  std::vector<dialog> sent = start_dialogs();
  ASSERT_EQ(sent.size(), 2u);
  const int32_t regs[] = {first, second};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const dialog& m = sent[i];
    int32_t l = rung[i];
    EXPECT_EQ(m[tag::call_id], t(legs.get(l, col_legs_cid)));
    EXPECT_EQ(m[tag::domain_id], n(d));
    EXPECT_FALSE(m.has(tag::trunk));
    EXPECT_EQ(m[tag::registration_call_id], "reg-" + n(regs[i]));
    EXPECT_EQ(m[tag::connection], "udp:3");
    EXPECT_EQ(m[tag::proxy_peer], "5");
    EXPECT_EQ(m[tag::secure_media], "true");
    EXPECT_EQ(m.credentials, std::vector<std::string>{"101:bob-secret"});
    EXPECT_EQ(m[tag::request_target], t(registrations.get(regs[i], col_registrations_contact)));
    EXPECT_EQ(m[tag::from], "\"Alice\" <sip:100@example.com>");
    EXPECT_EQ(m[tag::to], "<sip:101@example.com>");
    EXPECT_EQ(m[tag::p_preferred_identity], "<sip:100@example.com>");
    // The caller's own name-addr: without names, its number is its display name.
    EXPECT_EQ(m[tag::p_asserted_identity], "\"100\" <sip:100@example.com>");
    EXPECT_FALSE(m.has(tag::privacy));
    EXPECT_EQ(m[tag::referred_by], "<sip:300@example.com>");
    EXPECT_EQ(m[tag::spam_score], "12");
    EXPECT_EQ(m[tag::diversion], "<sip:200@example.com>;reason=unconditional");
    EXPECT_EQ(m[tag::codecs], "PCMU/8000 PCMA/8000");
    EXPECT_EQ(m[tag::codec_lock], "true");
    EXPECT_EQ(m[tag::codec_count], "256");
    EXPECT_FALSE(m.has(tag::ring_melody));
    // The leg's row, saved with its ringing columns.
    EXPECT_EQ(t(legs.get(l, col_legs_ref)), n(c));
    EXPECT_EQ(t(legs.get(l, col_legs_inbound)), "false");
    EXPECT_EQ(t(legs.get(l, col_legs_sec)), "true");
    EXPECT_TRUE(legs.get(l, col_legs_id).empty());
    EXPECT_EQ(t(legs.get(l, col_legs_ext)), n(bob));
    EXPECT_EQ(t(legs.get(l, col_legs_reg)), "reg-" + n(regs[i]));
    EXPECT_EQ(t(legs.get(l, col_legs_ua)), t(registrations.get(regs[i], col_registrations_user_agent)));
  }
  EXPECT_NE(sent[0][tag::call_id], sent[1][tag::call_id]);
  EXPECT_EQ(seen().dirty, std::vector<int32_t>{bob});
}

TEST_F(RingUser, IdentityFieldsNeedTheDomainsExtnPai) {
  resultset_triple targets;
  targets.registrations = set_of({registration("Yealink", "<sip:101@192.0.2.7>")});
  ring(targets);
  ASSERT_EQ(start_dialogs().size(), 1u);
  EXPECT_FALSE(start_dialogs()[0].has(tag::p_preferred_identity));
  EXPECT_FALSE(start_dialogs()[0].has(tag::p_asserted_identity));
}

TEST_F(RingUser, AWithheldIdentityIsAnonymousUnlessTheFromIsKept) {
  cobjs.set(c, col_cobjs_clip, str("true"), false, false);
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    posted_down.clear();
    resultset_triple targets;
    targets.registrations = set_of({registration("Yealink", "<sip:101@192.0.2.7>")});
    targets.push = set_of({push_registration("tok")});
    resultset rung = ring(targets, keep);
    std::vector<dialog> sent = start_dialogs();
    ASSERT_EQ(sent.size(), 2u);
    for (const dialog& m : sent) {
      EXPECT_EQ(m[tag::from], keep ? "\"Alice\" <sip:100@example.com>" : t(anonymous_name_addr));
      EXPECT_EQ(m[tag::privacy], keep ? "" : "id");
    }
    for (int32_t l : rung) EXPECT_EQ(t(legs.get(l, col_legs_from)), sent[0][tag::from]);
  }
}

TEST_F(RingUser, TheTeamsLegGoesThroughTheDomainsLastTeamsTrunk) {
  auto teams_trunk = [&](const char* teams, const char* registrar) {
    return row(trunks, {{&col_trunks_domain, n(d)},
                        {&col_trunks_teams, teams},
                        {&col_trunks_reg_registrar, registrar},
                        {&col_trunks_outbound_proxy, "sip:sbc.example.net"},
                        {&col_trunks_user_defined_hdr, "X-Tenant: 7"},
                        {&col_trunks_reg_account, "teams-user"},
                        {&col_trunks_reg_pass, "teams-pass"}});
  };
  resultset_triple targets;
  targets.teams = resultset::resultset_one(bob);
  EXPECT_TRUE(ring(targets).empty()) << "no Teams trunk in the domain";
  EXPECT_TRUE(posted_down.empty());
  teams_trunk("true", "first.teams.example.net");
  int32_t later = teams_trunk("true", "later.teams.example.net");
  teams_trunk("false", "other.example.net");
  std::vector<int32_t> rung = ids(ring(targets));
  ASSERT_EQ(rung.size(), 1u);
  std::vector<dialog> sent = start_dialogs();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][tag::trunk], n(later));
  EXPECT_EQ(sent[0][tag::request_target], "sip:101@later.teams.example.net;user=phone");
  EXPECT_EQ(sent[0][tag::outbound_proxy], "sip:sbc.example.net");
  EXPECT_EQ(sent[0][tag::extra_headers], "X-Tenant: 7");
  EXPECT_EQ(sent[0].credentials, std::vector<std::string>{"teams-user:teams-pass"});
  EXPECT_FALSE(sent[0].has(tag::spam_score));
  EXPECT_FALSE(sent[0].has(tag::registration_call_id));
  EXPECT_EQ(t(legs.get(rung[0], col_legs_trunk)), n(later));
  EXPECT_EQ(t(legs.get(rung[0], col_legs_ext)), n(bob));
  EXPECT_TRUE(seen().dirty.empty()) << "a Teams leg alone queues no dialog state";
}

TEST_F(RingUser, TheAccountsSwitchesChooseTheContacts) {
  struct Case {
    const char* name;
    bool disable_app, no_app, disable_voip;
    std::vector<int> rung;  // indexes into the registrations below; 4 is the push registration
  } cases[] = {
      {"all", false, false, false, {0, 1, 2, 3, 4}},
      {"disable_app", true, false, false, {1, 2, 3}},
      {"no app right", false, true, false, {0, 1, 3, 4}},
      {"disable_voip", false, false, true, {2, 4}},
      {"no app right and disable_voip", false, true, true, {4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    registrations.clear();
    fcmregs.clear();
    groups.clear();
    group_permissions.clear();
    posted_down.clear();
    set_account_setting(bob, col_extensions_disable_app, str(k.disable_app ? "true" : ""));
    set_account_setting(bob, col_extensions_disable_voip, str(k.disable_voip ? "true" : ""));
    if (k.no_app) withhold_app_permission();
    std::vector<int32_t> rows = {
        registration("BrixaPhone/3.1 iOS/17.2", "<sip:101@192.0.2.9:5060>"),
        registration("Yealink SIP-T46S", "<sip:101@192.0.2.7:5060>"),
        registration("Mozilla/5.0", "<sip:101@df7jal23ls0d.invalid;transport=ws;wrtc=true>"),
        registration("BrixaPhone/3.1", "<sip:101@192.0.2.10:5060>"),
    };
    int32_t push = push_registration("tok-1");
    resultset_triple targets;
    targets.registrations = set_of({rows[0], rows[1], rows[2], rows[3]});
    targets.push = resultset::resultset_one(push);
    ring(targets);
    std::vector<std::string> expected;
    for (int i : k.rung)
      expected.push_back(i == 4 ? "fcm:tok-1" : "reg-" + n(rows[static_cast<size_t>(i)]));
    std::vector<std::string> actual;
    for (const dialog& m : start_dialogs())
      actual.push_back(m.has(tag::registration_call_id) ? m[tag::registration_call_id] : m[tag::connection]);
    EXPECT_EQ(actual, expected);
  }
}

TEST_F(RingUser, PushRegistrationsAreRungThroughTheAppChannel) {
  cobjs.set(c, col_cobjs_melody, str("bellcore-dr2"), false, false);
  int32_t push = push_registration("tok-9");
  resultset_triple targets;
  targets.push = resultset::resultset_one(push);
  sip_log log;
  std::vector<int32_t> rung = ids(ring(targets));
  ASSERT_EQ(rung.size(), 1u);
  std::vector<dialog> sent = start_dialogs();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][tag::connection], "fcm:tok-9");
  EXPECT_EQ(sent[0][tag::request_target], "sip:example.com");
  EXPECT_EQ(sent[0].credentials, std::vector<std::string>{"101:bob-secret"});
  EXPECT_EQ(sent[0][tag::spam_score], "12");
  EXPECT_FALSE(sent[0].has(tag::ring_melody));
  EXPECT_FALSE(sent[0].has(tag::registration_call_id));
  EXPECT_EQ(t(legs.get(rung[0], col_legs_ua)), "BrixaPhone/2.0 Android/14");
  EXPECT_EQ(t(legs.get(rung[0], col_legs_ext)), n(bob));
  EXPECT_TRUE(legs.get(rung[0], col_legs_reg).empty());
  EXPECT_TRUE(log.has("Create app leg " + n(rung[0]) + " for user 101"));
  EXPECT_EQ(seen().dirty, std::vector<int32_t>{bob});
}

TEST_F(RingUser, AMelodyCarriesTheWebAddressesOfThePhonesFamily) {
  cobjs.set(c, col_cobjs_melody, str("bellcore-dr2"), false, false);
  read_web_port = [](bool secure, const str&) { return secure ? 8443 : 80; };
  struct Case {
    const char* adr;
    const char* web;
  } cases[] = {
      {"udp:192.0.2.7:5060", "example.com example.com:8443"},
      {"tls:[2001:db8::7]:5061", "example.com example.com:8443"},
      {"udp:192.0.2.7", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.adr);
    posted_down.clear();
    resultset_triple targets;
    targets.registrations = set_of({registration("Yealink", "<sip:101@192.0.2.7>", k.adr)});
    ring(targets);
    std::vector<dialog> sent = start_dialogs();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][tag::ring_melody], "bellcore-dr2");
    EXPECT_EQ(sent[0][tag::web_addresses], k.web);
  }
  read_web_port = [](bool secure, const str& address) { return address.length() == 16 ? 0 : secure ? 443 : 8080; };
  posted_down.clear();
  resultset_triple targets;
  targets.registrations = set_of({registration("Yealink", "<sip:101@192.0.2.7>")});
  ring(targets);
  ASSERT_EQ(start_dialogs().size(), 1u);
  EXPECT_EQ(start_dialogs()[0][tag::web_addresses], "example.com:8080 example.com");
}

TEST_F(RingUser, TheMobileAppIsKnownByItsTwoFirstWords) {
  const std::pair<const char*, bool> cases[] = {
      {"BrixaPhone/3.1 iOS/17.2", true},  {"BrixaPhone/3.1 Android/14 (Pixel)", true},
      {"BrixaPhone/3.1", false},          {"BrixaPhone/3.1 Windows/11", false},
      {"brixaphone/3.1 iOS/17", false},   {"BrixaPhone 3.1 iOS/17", false},
      {"Yealink iOS/17", false},          {"", false},
      {"BrixaPhone/ iOS/", true},         {"BrixaPhone/3.1  iOS/17", true},
  };
  for (const auto& [ua, expected] : cases) EXPECT_EQ(is_mobile_app_user_agent(str(ua)), expected) << ua;
}

TEST_F(RingUser, TheToHeaderRuleMatchesWordsAndPrefixes) {
  sip_log log;
  set_registry_value(reg_toheader_ua, str("Grand* \"My Phone 2\" Esc\\ aped"));
  const std::pair<const char*, bool> cases[] = {
      {"Grandstream GXP2170", true}, {"Grand", true},      {"Gran", false},        {"My Phone 2", true},
      {"My Phone 2 x", false},       {"Esc aped", true},   {"Yealink", false},     {"", false},
      {"Grandstream GXP2170", true},
  };
  for (const auto& [ua, expected] : cases) EXPECT_EQ(to_header_rewrite_for_ua(d, str(ua)), expected) << ua;
  std::vector<std::string> changed;
  for (const std::string& line : log.texts())
    if (line.rfind("Changing To-header for ", 0) == 0) changed.push_back(line);
  EXPECT_EQ(changed, (std::vector<std::string>{"Changing To-header for Grandstream GXP2170",
                                               "Changing To-header for Grand"}));
  // A new text replaces the remembered decisions; "*" alone takes everyone.
  set_registry_value(reg_toheader_ua, str("*"));
  EXPECT_TRUE(to_header_rewrite_for_ua(d, str("Yealink")));
  set_registry_value(reg_toheader_ua, str());
  EXPECT_FALSE(to_header_rewrite_for_ua(d, str("Yealink")));
  EXPECT_FALSE(to_header_rewrite_for_ua(d, str("Grandstream GXP2170")));
}

TEST_F(RingUser, DamagedSettingsAndRowsRingWithoutHarm) {
  // Unbalanced quotes, a lone backslash, blanks only, a huge word: the rule
  // still answers, and the phone is rung.
  const char* const rules[] = {"\"Grand*", "\\", "   ", "\"\"", "*\\", "a\\ \"b c"};
  for (const char* rule : rules) {
    SCOPED_TRACE(rule);
    set_registry_value(reg_toheader_ua, str(rule));
    to_header_rewrite_for_ua(d, str("Grandstream"));
    to_header_rewrite_for_ua(d, str());
  }
  set_registry_value(reg_toheader_ua, str(std::string(70000, 'x').c_str()));
  EXPECT_FALSE(to_header_rewrite_for_ua(d, str("Grandstream")));
  set_registry_value(reg_toheader_ua, str());
  cobjs.set(c, col_cobjs_melody, str("bellcore-dr2"), false, false);
  read_web_port = [](bool secure, const str&) { return secure ? 443 : 80; };
  const char* const addresses[] = {"", ":", "::", ":::", "udp::", "udp:[::1:5060", "tls:not an address:5061",
                                   "udp:999.1.1.1:5060", "udp:[zz::1]:1", "\xff\xfe:\x01:\x02"};
  const char* const contacts[] = {"", "<", "<sip:>", "sip:101@h;wrtc", "<sip:101@h;wrtc=>;wrtc=true", "\"\" <>"};
  withhold_app_permission();
  for (const char* adr : addresses) {
    for (const char* contact : contacts) {
      SCOPED_TRACE(std::string(adr) + " | " + contact);
      posted_down.clear();
      resultset_triple targets;
      targets.registrations = set_of({registration("Yealink", contact, adr)});
      EXPECT_EQ(ring(targets).size(), 1u);
      ASSERT_EQ(start_dialogs().size(), 1u);
      EXPECT_EQ(start_dialogs()[0][tag::ring_melody], "bellcore-dr2");
    }
  }
}

TEST_F(RingUser, MatchingPhonesSeeTheirOwnAliasInTheTo) {
  set_registry_value(reg_toheader_ua, str("Grand*"));
  resultset_triple targets;
  targets.registrations = set_of({registration("Grandstream GXP2170", "<sip:101@192.0.2.7>"),
                                  registration("Yealink", "<sip:101@192.0.2.8>")});
  targets.push = set_of({push_registration("tok")});
  resultset rung = ring(targets, false, "\"Sales\" <sip:5551234@example.com;user=phone>");
  std::vector<dialog> sent = start_dialogs();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0][tag::to], "\"Sales\" <sip:101@example.com;user=phone>");
  EXPECT_EQ(sent[1][tag::to], "\"Sales\" <sip:5551234@example.com;user=phone>");
  EXPECT_EQ(sent[2][tag::to], "\"Sales\" <sip:5551234@example.com;user=phone>");
  EXPECT_EQ(t(legs.get(rung.first_id(), col_legs_to)), sent[0][tag::to]);
}

TEST_F(RingUser, AnAnswerEndsTheOtherRingingLegsAndConnectsTheWinner) {
  set_account_setting(alice, col_extensions_call_return, str("5551234"));
  int32_t answered = leg(c, bob, false, "7");
  int32_t ringing = leg(c, bob, false, "8");
  int32_t teams_held = leg(c, bob, false, "9");
  legs.set(teams_held, col_legs_teamshold, str("true"), true, true);
  cobj_set_timeout(static_cast<uint32_t>(c), 30000, str("noanswer"), str(), false);
  cobj_set_timeout(static_cast<uint32_t>(c), 60000, str("tocrg"), str(), true);
  posted_down.clear();
  cancel_ringing_legs(c, caller, str("5"), answered, str("7"));
  EXPECT_EQ(dialog_states_posted(),
            (std::vector<std::string>{"8 1487 Request Terminated", "7 200 Ok", "5 200 Ok"}));
  EXPECT_EQ(t(legs.get(ringing, col_legs_state)), "terminated");
  EXPECT_NE(t(legs.get(teams_held, col_legs_state)), "terminated");
  EXPECT_NE(t(legs.get(answered, col_legs_state)), "terminated");
  EXPECT_NE(t(legs.get(caller, col_legs_state)), "terminated");
  // The media of the two are joined last.
  ASSERT_FALSE(posted_down.empty());
  soap_parsed last = soap_parse(posted_down.back());
  std::vector<std::string> joined;
  for (const auto& [t, value] : last.fields) joined.push_back(value);
  EXPECT_EQ(joined, (std::vector<std::string>{"7", "5"}));
  EXPECT_TRUE(get_account_setting(alice, col_extensions_call_return).empty());
  ASSERT_EQ(cobj_timeouts.size(), 1u) << "a kept time-out stays";
}

}  // namespace
