// A domain ready for dialling tests: the call world of call_fixture.h plus
// the dial plans, address book, locations and audio files, one extension
// that dials (alice, "100", with a call object and its primary leg), and
// records of the notifications, action URLs and pages the emergency
// handling asks for. Messages posted down are read back by kind.
//
// Header-only, for pbx_tests; test thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "db/accounts/account_settings.h"
#include "integrations/action_url_standin.h"
#include "mail/notification_standin.h"
#include "pbx/acd_agents_standin.h"
#include "pbx/trunks/outbound_trunk_call.h"
#include "pbx/paging_standin.h"
#include "tests/pbx/call_fixture.h"

namespace dial_test {

using namespace call_test;

struct dial_records {
  std::vector<std::string> mails;    // "domain|<subject>|<body>", "system 53|<subject>|<body>"
  std::vector<std::string> actions;  // "<method> <url>|<body>"
  std::vector<std::string> pages;    // "<hoot> <requester> <file>"
};

inline dial_records& heard() {
  static dial_records r;
  return r;
}

// The given fields of every message of that kind posted down so far, each
// message's values joined by "|".
inline std::vector<std::string> down(int32_t kind, std::initializer_list<int32_t> tags) {
  std::vector<std::string> out;
  for (const str& m : posted_down) {
    soap_parsed p = soap_parse(m);
    if (p.kind != kind) continue;
    std::string line;
    for (int32_t tag : tags) {
      std::string value;
      for (const auto& [t2, v] : p.fields)
        if (t2 == tag) value = v;
      if (!line.empty() || tag != *tags.begin()) line += "|";
      line += value;
    }
    out.push_back(line);
  }
  return out;
}

// The identities shown to legs (kind 62): "<leg id>|<name-addr>".
inline std::vector<std::string> shown() { return down(62, {19, 17}); }

class dial_world : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    // Another test of the same program may have taken the seam over.
    kadmel_post_observer = [](const str& message) { posted_down.push_back(message); };
    for (table* tb : extra_tables()) {
      tb->set_persist(false);
      tb->clear();
    }
    heard() = {};
    acd_agent_logins.clear();
    domain_notification_observer = [](const system_notification& n) {
      heard().mails.push_back("domain|" + t(n.subject) + "|" + t(n.text));
    };
    system_notification_observer = [](const system_notification& n) {
      heard().mails.push_back("system " + std::to_string(n.setting) + "|" + t(n.subject) + "|" + t(n.text));
    };
    action_url_observer = [](const action_url_request& r) {
      heard().actions.push_back(t(r.method) + " " + t(r.url) + "|" + t(r.body));
    };
    hoot_play_observer = [](int32_t h, int32_t, const str& requester, const str& file) {
      heard().pages.push_back(n(h) + " " + t(requester) + " " + t(file));
    };
    // Outside numbers reach a trunk: the call goes on elsewhere.
    call_outbound_trunk_hook = [](int32_t&, int32_t, int32_t, int32_t, const str&, int32_t, bool) {
      return dial_result{};
    };
    d = domain();
    domains.set(d, col_domains_name, str("example.com"), false, false);
    alice = account(d, "100");
    set(alice, "first_name", "Alice");
    set(alice, "display_name", "Smith");
    c = call(d, "\"Alice\" <sip:100@example.com>", "<sip:101@example.com>");
    primary = leg(c, alice, true, "7");
    cobjs.set(c, col_cobjs_leg, str::str_int(primary), true, true);
  }

  void TearDown() override {
    domain_notification_observer = nullptr;
    system_notification_observer = nullptr;
    action_url_observer = nullptr;
    hoot_play_observer = nullptr;
    call_outbound_trunk_hook = nullptr;
    acd_agent_logins.clear();
    for (table* tb : extra_tables()) tb->clear();
    call_world::TearDown();
  }

  static std::vector<table*> extra_tables() {
    return {&dial_plan, &adrbook, &locations, &audiofiles, &hunts, &attendants, &conferences, &srvflags,
            &ivrnodes, &alerts, &orbits, &callingcards};
  }

  // As call_world's, with the alias as the account's primary name.
  static int32_t account(int32_t domain_id, const char* name, const char* type = "extensions") {
    const int32_t a = call_world::account(domain_id, name, type);
    users.set(a, str("alias"), str::str_int(user_alias.select(col_user_alias_user, str::str_int(a)).first_id()), true, true);
    return a;
  }
  static void set(int32_t account, const char* setting, const char* value) {
    set_account_setting(account, str(setting), str(value));
  }
  void code(const char* setting, const char* value) { domains.set(d, str(setting), str(value), true, true); }
  std::string cell(const str& column) const { return t(cobjs.get(c, column)); }
  // A second alias of an account; returns its user_alias row.
  static int32_t alias(int32_t d2, int32_t account, const char* name) {
    return row(user_alias, {{&col_user_alias_domain, n(d2)}, {&col_user_alias_name, name}, {&col_user_alias_user, n(account)}});
  }
  int32_t plan(const char* name, const char* internal = "", const char* starcodes = "") {
    return row(dial_plan, {{&col_dial_plan_name, name}, {&col_dial_plan_internal, internal}, {&col_dial_plan_starcodes, starcodes}});
  }

  int32_t d = 0, alice = 0, c = 0, primary = 0;
};

}  // namespace dial_test
