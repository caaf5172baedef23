#include "pbx/registration_requests.h"

#include <gtest/gtest.h>

#include "db/accounts/permissions.h"
#include "foundation/encoding.h"
#include "pbx/dialog_notify_standin.h"
#include "provisioning/mac_leases_standin.h"
#include "tests/pbx/registration_world.h"
#include "tests/support/access_entries.h"

namespace call_test {
namespace {

class registration_requests : public registration_world {};

TEST_F(registration_requests, GrantedExpiriesFollowTheRulesOfEachEvent) {
  struct Case {
    const char* name;
    const char* event;
    const char* expires;
    const char* contact;
    const char* granted;
    int64_t stored;  // seconds from now to `date`
  } cases[] = {
      {"short registration raised to the minimum", "", "10", "<sip:41@192.0.2.7>", "30", 45},
      {"long registration capped at the maximum", "", "7200", "<sip:41@192.0.2.7>", "360", 375},
      {"message waiting: five times the minimum", "message-summary", "60", "<sip:41@192.0.2.7>", "150", 165},
      {"message waiting: five times the maximum", "message-summary", "7200", "<sip:41@192.0.2.7>", "1800", 1815},
      {"dialog takes sub_expires", "dialog", "60", "<sip:41@192.0.2.7>", "3600", 3615},
      {"event with parameters and capitals", "Dialog;id=1", "60", "<sip:41@192.0.2.7>", "3600", 3615},
      {"browser client", "", "60", "<sip:41@192.0.2.7;wrtc=true>", "86400", 86415},
      {"wrtc in capitals is no browser client", "", "7200", "<sip:41@192.0.2.7;wrtc=TRUE>", "360", 375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registrations.clear();
    registration_request_data r = request(c.expires, c.contact, c.event);
    r.to = c.event[0] ? "<sip:42@a.com>" : "<sip:41@a.com>";
    const reg_answer a = send(r);
    EXPECT_EQ(a.code, "200");
    EXPECT_EQ(a.reason, "Ok");
    EXPECT_EQ(a.expires, c.granted);
    ASSERT_EQ(registrations.row_count(), 1);
    const int32_t row = registrations.all_rows().first_id();
    EXPECT_NEAR(seconds_to_expiry(row), c.stored, 1);
  }
  EXPECT_EQ(registration_min_expires, 30);
  EXPECT_EQ(registration_max_expires, 360);
}

TEST_F(registration_requests, RefusalsAnswerAndWriteNothing) {
  const int32_t other = named_domain("b.com");
  ext(other, "51");
  const int32_t hunt = ext(d, "60", {}, "hunts");
  (void)hunt;
  ext(d, "43", {{"euse", "noreg"}});
  ext(d, "44", {{"euse", "app"}});
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* event;
    const char* code;
    const char* reason;
    const char* expires;
  } cases[] = {
      {"presence is no event of ours", "<sip:41@a.com>", "<sip:41@a.com>", "presence", "489", "Bad Event", "0"},
      {"unknown sender", "<sip:99@a.com>", "<sip:41@a.com>", "", "404", "Not Found", "0"},
      {"unknown target", "<sip:41@a.com>", "<sip:99@a.com>", "", "404", "Not Found", "0"},
      {"target in another domain", "<sip:41@a.com>", "<sip:51@b.com>", "", "403", "Forbidden", "0"},
      {"sender is no extension", "<sip:60@a.com>", "<sip:60@a.com>", "", "404", "Registration Not Possible", "0"},
      {"sender may not register", "<sip:43@a.com>", "<sip:43@a.com>", "", "403", "Forbidden", "600"},
      {"app account off a WebSocket", "<sip:44@a.com>", "<sip:44@a.com>", "", "403", "Forbidden", "600"},
      {"register for another account", "<sip:41@a.com>", "<sip:42@a.com>", "", "403", "Forbidden", "0"},
      {"a MAC-like name without lease", "<sip:0004f2aabbcc@a.com>", "<sip:0004f2aabbcc@a.com>", "", "404",
       "Not Found", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registration_request_data r = request("600", "<sip:x@192.0.2.7>", c.event);
    r.from = c.from;
    r.to = c.to;
    const reg_answer a = send(r);
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.reason, c.reason);
    EXPECT_EQ(a.expires, c.expires);
    EXPECT_EQ(registrations.row_count(), 0);
    EXPECT_TRUE(listed_access_entries().empty());
  }
}

TEST_F(registration_requests, RegisteringForAnotherAccountNeedsAnExplicitGroup) {
  // A group of the domain that grants "pickup" to 41 on every account.
  const int32_t group = row(groups, {{&col_groups_domain, n(d)}, {&col_groups_scope, "public"}});
  row(group_permissions, {{&col_group_permissions_ref, n(group)}, {&col_group_permissions_name, "pickup"}});
  add_group_member(group, ext41);
  registration_request_data r = request("600");
  r.to = "<sip:42@a.com>";
  EXPECT_EQ(send(r).code, "200");
  ASSERT_EQ(registrations.row_count(), 1);
  const int32_t row_id = registrations.all_rows().first_id();
  EXPECT_EQ(registrations.get(row_id, col_registrations_fuser), str::str_int(ext41));
  EXPECT_EQ(registrations.get(row_id, col_registrations_tuser), str::str_int(ext42));
}

TEST_F(registration_requests, ANewRegistrationIsStoredAndFollowedUp) {
  const reg_answer a = send(request("600"));
  EXPECT_EQ(a.code, "200");
  ASSERT_EQ(registrations.row_count(), 1);
  const int32_t r = registrations.all_rows().first_id();
  EXPECT_EQ(registrations.get(r, col_registrations_domain), str::str_int(d));
  EXPECT_EQ(registrations.get(r, col_registrations_fuser), str::str_int(ext41));
  EXPECT_EQ(registrations.get(r, col_registrations_tuser), str::str_int(ext41));
  EXPECT_EQ(registrations.get(r, col_registrations_callid), str("reg-1@phone"));
  EXPECT_EQ(registrations.get(r, col_registrations_adr), str("udp:192.0.2.7:5060"));
  EXPECT_EQ(registrations.get(r, col_registrations_user_agent), str("Phone/1.0"));
  EXPECT_FALSE(registrations.get(r, col_registrations_start).empty());
  // One history event, counting the new registration.
  ASSERT_EQ(registration_history[ext41].size(), 1u);
  EXPECT_TRUE(registration_history[ext41][0].registered);
  EXPECT_EQ(registration_history[ext41][0].registrations, 1);
  EXPECT_EQ(registration_history[ext41][0].adr, str("udp:192.0.2.7:5060"));
  // The phone's exact address and port may reach us for the granted time.
  const std::vector<listed_access_entry> entries = listed_access_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bits, 48);
  EXPECT_EQ(entries[0].list, 1);
  EXPECT_NEAR(entries[0].duration, 360, 1);
  EXPECT_EQ(entries[0].comment, str("REGISTER 41@a.com"));

  // The same Call-ID again is the same row; expires 0 removes it.
  EXPECT_EQ(send(request("600")).code, "200");
  EXPECT_EQ(registrations.row_count(), 1);
  EXPECT_EQ(registration_history[ext41].size(), 1u);
  const reg_answer removed = send(request("0"));
  EXPECT_EQ(removed.code, "200");
  EXPECT_EQ(removed.expires, "0");
  EXPECT_EQ(registrations.row_count(), 0);
  ASSERT_EQ(registration_history[ext41].size(), 2u);
  EXPECT_FALSE(registration_history[ext41][1].registered);
}

TEST_F(registration_requests, TheRegistrationLimitComesFromSystemDomainAndAccount) {
  struct Case {
    const char* name;
    const char* system;
    const char* domain;
    const char* account;
    int accepted;  // of 12 contacts
  } cases[] = {
      {"system default 5", "5", "", "", 5},
      {"domain lifts to 10", "5", "10", "", 10},
      {"account lowers to 2", "5", "10", "2", 2},
      {"no limit anywhere", "", "", "", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registrations.clear();
    setting(reg_max_regs, c.system);
    domains.set(d, col_domains_max_regs, str(c.domain), false, false);
    extensions.set(users.get(ext41, col_users_id).to_int(), str("max_regs"), str(c.account), false, false);
    int accepted = 0;
    for (int i = 0; i < 12; ++i) {
      const std::string contact = "<sip:41@192.0.2." + std::to_string(i + 1) + ">";
      const std::string id = "c" + std::to_string(i);
      const reg_answer a = send(request("600", contact.c_str(), "", id.c_str()));
      if (a.code == "200") {
        ++accepted;
      } else {
        EXPECT_EQ(a.reason, "Too Many Registrations");
      }
    }
    EXPECT_EQ(accepted, c.accepted);
    // Refreshes of the accepted registrations still pass.
    EXPECT_EQ(send(request("600", "<sip:41@192.0.2.1>", "", "c0")).code, "200");
  }
}

TEST_F(registration_requests, StarClearsOnlyWithExpiryZero) {
  send(request("600", "<sip:41@192.0.2.1>", "", "c1"));
  send(request("600", "<sip:41@192.0.2.2>", "", "c2"));
  registration_request_data r = request("600", "<sip:42@192.0.2.3>", "", "c3");
  r.from = "<sip:42@a.com>";
  r.to = "<sip:42@a.com>";
  send(r);
  ASSERT_EQ(registrations.row_count(), 3);
  reg_answer a = send(request("3600", "*"));
  EXPECT_EQ(a.code, "200");
  EXPECT_EQ(a.expires, "0");
  EXPECT_EQ(registrations.row_count(), 3);
  a = send(request("0", "*"));
  EXPECT_EQ(a.code, "200");
  EXPECT_EQ(a.expires, "0");
  EXPECT_EQ(registrations.row_count(), 1);  // 42's own stays
}

TEST_F(registration_requests, FeatureCodeTargets) {
  domains.set(d, col_domains_code_intercom, str("*87"), false, false);
  dialog_notify_observer = [](int32_t, int32_t) {};
  struct Case {
    const char* name;
    const char* to;
    const char* event;
    const char* code;
    std::string tuser;
  } cases[] = {
      {"dialog lamp of *87 and extension 42", "<sip:*8742@a.com>", "dialog", "200", "*87" + n(ext42)},
      {"dialog lamp without account", "<sip:*87@a.com>", "dialog", "403", ""},
      {"register keeps the bare code", "<sip:*87@a.com>", "", "200", "*87"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registrations.clear();
    registration_request_data r = request("600", "<sip:41@192.0.2.7>", c.event);
    r.to = c.to;
    EXPECT_EQ(send(r).code, c.code);
    if (c.tuser.empty()) {
      EXPECT_EQ(registrations.row_count(), 0);
      continue;
    }
    ASSERT_EQ(registrations.row_count(), 1);
    EXPECT_EQ(registrations.get(registrations.all_rows().first_id(), col_registrations_tuser), str(c.tuser.c_str()));
  }
  dialog_notify_observer = nullptr;
}

TEST_F(registration_requests, MacDevicesWithALeaseAreKeptInMemory) {
  mac_lease_lookup = [](const str& mac, str&) { return mac == hex_decode(str("0004f2aabbcc")); };
  const int32_t mac_row = row(macs, {{&col_macs_adr, "0004f2aabbcc"}, {&col_macs_check_sync, "false"}});
  struct Case {
    const char* name;
    const char* user;
    const char* event;
    const char* code;
  } cases[] = {
      {"leased MAC", "0004f2aabbcc", "", "200"},
      {"11 characters", "0004f2aabbc", "", "404"},
      {"13 characters", "0004f2aabbccd", "", "404"},
      {"a subscription", "0004f2aabbcc", "message-summary", "404"},
      {"another MAC", "0004f2aabbcd", "", "404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registration_request_data r = request("600", "<sip:x@192.0.2.7>", c.event, "mac-1@phone");
    r.from = str::format("<sip:%s@a.com>", fmt_cstring(c.user));
    r.to = r.from;
    const reg_answer a = send(r);
    EXPECT_EQ(a.code, c.code);
    if (a.code == "200") {
      EXPECT_EQ(a.expires, "30");
    }
  }
  EXPECT_EQ(registrations.row_count(), 0);
  ASSERT_EQ(mac_registrations.size(), 1u);
  mac_registration& entry = mac_registrations.begin()->second;
  EXPECT_EQ(entry.call_id, str("mac-1@phone"));
  EXPECT_EQ(entry.address, str("192.0.2.7"));
  EXPECT_NEAR(entry.expiry.seconds_left(), 40, 1);
  EXPECT_TRUE(listed_access_entries().empty());  // a lease opens no access
  EXPECT_EQ(macs.get(mac_row, col_macs_check_sync), str("true"));
  EXPECT_TRUE(is_provisional_device(str("0004f2aabbcc")));
  mac_lease_lookup = nullptr;
}

TEST_F(registration_requests, DamagedRequestsAreAnsweredOnce) {
  const char* texts[] = {"", "<", ">", "<sip:", "sip:@", "\"unterminated <sip:41@a.com>", "<sip:41@a.com",
                         "<sip:41@[::1>", "<tel:41>", "*", "<sip:*@a.com>", "<sip:41@a.com;wrtc=true>",
                         "\x01\x02\xff", "<sip:%zz@a.com>"};
  const char* numbers[] = {"", "x", "-5", "99999999999999999999", "2147483647", "-2147483648", " 60"};
  for (const char* from : texts)
    for (const char* to : texts) {
      registration_request_data r = request("600", to);
      r.from = from;
      r.to = to;
      send(r);
    }
  for (const char* e : numbers) {
    for (const char* ev : {"", "dialog", "message-summary", "as-feature-event"}) {
      registration_request_data r = request(e, "<sip:41@192.0.2.7;wrtc=true>", ev);
      r.connection = "tcp:99999999999999999";
      send(r);
    }
  }
  SUCCEED();
}

}  // namespace
}  // namespace call_test
