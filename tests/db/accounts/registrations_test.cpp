#include <gtest/gtest.h>

#include "db/accounts/registrations.h"
#include "foundation/time_text.h"
#include "mail/notification_standin.h"
#include "tests/db/accounts/account_removal_fixture.h"

namespace {

using account_removal_test::account_tables;

// The registration status notices, as the administrators' notifications
// that the extension's log_register "email_admin" asks for.
std::vector<str> notices;

class registrations_test : public account_tables {
 protected:
  void SetUp() override {
    account_tables::SetUp();
    domain = add_domain({"example.com"});
    ext = add_account(domain, "extensions", {"41"});
    extensions.set(settings_row(ext), "log_register", "email_admin", false, false);
    notices.clear();
    system_notification_observer = [](const system_notification& n) { notices.push_back(n.text); };
  }
  void TearDown() override {
    system_notification_observer = nullptr;
    account_tables::TearDown();
  }
  // A registration (empty event) or subscription of the account, started
  // seconds_ago before now on the wall clock.
  int32_t add_registration(int32_t account, const char* event, int seconds_ago,
                           const char* accounted = "") {
    uint64_t start = registration_clock_ns() - static_cast<uint64_t>(seconds_ago) * 1000000000;
    return add_row(registrations, {{"fuser", str::str_int(account)},
                                   {"tuser", str::str_int(account)},
                                   {"domain", str::str_int(domain)},
                                   {"event", event},
                                   {"adr", "udp:192.0.2.1:5060"},
                                   {"contact", "<sip:41@192.0.2.1>"},
                                   {"user_agent", "Phone/1.0"},
                                   {"start", time_to_hex(start)},
                                   {"accounted", accounted}});
  }
  int32_t domain = 0;
  int32_t ext = 0;
};

TEST_F(registrations_test, deleting_a_subscription_changes_no_bookkeeping) {
  int32_t sub = add_registration(ext, "message-summary", 10);
  add_row(regidx, {{"reg", str::str_int(sub)}});
  delete_registration(sub);
  EXPECT_FALSE(registrations.row_exists(sub));
  EXPECT_EQ(regidx.size(), 0);
  EXPECT_TRUE(registration_history.empty());
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(system_rsub.total, 0);
  EXPECT_TRUE(account_registration_counts.empty());
  EXPECT_EQ(extensions.get(settings_row(ext), "total_reg"), str());
}

TEST_F(registrations_test, deleting_the_last_registration_does_the_bookkeeping) {
  int32_t reg = add_registration(ext, "", 100, "40");
  int32_t sub = add_registration(ext, "dialog", 5);
  int32_t other_index = add_row(regidx, {{"reg", "999"}});
  add_row(regidx, {{"reg", str::str_int(reg)}});
  extensions.set(settings_row(ext), "total_reg", "1000", false, false);

  delete_registration(reg);

  EXPECT_FALSE(registrations.row_exists(reg));
  EXPECT_TRUE(registrations.row_exists(sub));
  EXPECT_EQ(regidx.size(), 1);
  EXPECT_TRUE(regidx.row_exists(other_index));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0],
            str("Delete registration for account 41 contact udp:192.0.2.1:5060 for user-agent "
                "Phone/1.0"));
  ASSERT_EQ(registration_history.size(), 1u);
  ASSERT_EQ(registration_history[ext].size(), 1u);
  EXPECT_FALSE(registration_history[ext][0].registered);
  EXPECT_EQ(registration_history[ext][0].registrations, 0);
  EXPECT_EQ(registration_history[ext][0].contact, str("<sip:41@192.0.2.1>"));
  EXPECT_EQ(system_rsub.total, 1);
  EXPECT_EQ(domain_rsub[domain].total, 1);
  EXPECT_EQ(account_rsub[ext].total, 1);
  EXPECT_EQ(lastcall_touches[ext], 1);
  // 100 s registered, 40 accounted before: 60 more.
  EXPECT_EQ(extensions.get(settings_row(ext), "total_reg"), str("1060"));
  // Statistics after the row went: only the subscription remains.
  EXPECT_EQ(system_registration_counts.rows, 1);
  EXPECT_EQ(system_registration_counts.registrations, 0);
  EXPECT_EQ(account_registration_counts[ext].rows, 1);
  EXPECT_EQ(account_registration_counts[ext].registrations, 0);
  EXPECT_EQ(domain_registration_counts[domain].rows, 1);
}

TEST_F(registrations_test, a_missing_row_is_ignored) {
  delete_registration(77);
  delete_registration(0);
  EXPECT_EQ(system_rsub.total, 0);
  EXPECT_TRUE(registration_history.empty());
}

TEST_F(registrations_test, deleting_by_column_removes_every_match) {
  int32_t other = add_account(domain, "extensions", {"42"});
  add_registration(ext, "", 1);
  add_registration(ext, "", 1);
  add_registration(ext, "presence", 1);
  int32_t kept = add_registration(other, "", 1);
  delete_registrations_by("fuser", str::str_int(ext));
  EXPECT_EQ(registrations.size(), 1);
  EXPECT_TRUE(registrations.row_exists(kept));
  EXPECT_EQ(system_rsub.total, 2);
  ASSERT_EQ(registration_history[ext].size(), 2u);
  EXPECT_EQ(registration_history[ext][0].registrations, 1);
  EXPECT_EQ(registration_history[ext][1].registrations, 0);
}

TEST_F(registrations_test, registered_time_counts_each_second_once) {
  int32_t reg = add_registration(ext, "", 100, "40");
  extensions.set(settings_row(ext), "total_reg", "7", false, false);
  EXPECT_EQ(update_registered_time(ext), 67);
  EXPECT_EQ(registrations.get(reg, "accounted"), str("100"));
  // Again at once: nothing more to add.
  EXPECT_EQ(update_registered_time(ext), 67);
  EXPECT_EQ(extensions.get(settings_row(ext), "total_reg"), str("67"));
}

TEST_F(registrations_test, registered_time_edge_cases) {
  extensions.set(settings_row(ext), "total_reg", "5", false, false);
  // No registrations: the stored total, nothing written.
  EXPECT_EQ(update_registered_time(ext), 5);
  int32_t empty_start = add_registration(ext, "", 0);
  registrations.set(empty_start, "start", "", false, false);
  int32_t zero_start = add_registration(ext, "", 0);
  registrations.set(zero_start, "start", "0000000000000000", false, false);
  // A start after now (the clock was set back) adds nothing.
  int32_t future = add_registration(ext, "", -50);
  EXPECT_EQ(update_registered_time(ext), 5);
  EXPECT_EQ(registrations.get(future, "accounted"), str("0"));
  int32_t hunt = add_account(domain, "hunts", {"50"});
  EXPECT_EQ(update_registered_time(hunt), 0);
  EXPECT_EQ(update_registered_time(0), 0);
}

TEST_F(registrations_test, start_is_wall_clock_time) {
  // A start written by an earlier boot of the host still gives its real
  // duration: the clock is the wall clock, not time since boot.
  uint64_t before = registration_clock_ns();
  EXPECT_GT(before, uint64_t{1700000000} * 1000000000);
  add_registration(ext, "", 3 * 86400);
  EXPECT_EQ(update_registered_time(ext), 3 * 86400);
}

TEST_F(registrations_test, counting_legs) {
  struct leg_case {
    const char* inbound;
    const char* state;
    bool active;
  };
  const leg_case cases[] = {
      {"true", "ringing", true},  {"true", "", true},          {"false", "connected", true},
      {"", "onhold", true},       {"", "holding", true},       {"", "ringing", false},
      {"false", "alerting", false}, {"", "", false},
  };
  int expected_active = 0;
  for (const leg_case& c : cases) {
    int32_t leg = legs.create_row(false);
    legs.set(leg, "ext", str::str_int(ext), false, false);
    legs.set(leg, "inbound", c.inbound, false, false);
    legs.set(leg, "state", c.state, false, false);
    if (c.active) ++expected_active;
  }
  int32_t other = legs.create_row(false);
  legs.set(other, "ext", "999", false, false);
  legs.set(other, "inbound", "true", false, false);
  EXPECT_EQ(count_account_legs(ext), 8);
  EXPECT_EQ(count_active_legs(ext), expected_active);
  EXPECT_EQ(count_active_legs(12345), 0);
}

TEST_F(registrations_test, resync_reaches_registered_phones_and_marks_the_others) {
  int32_t reached = add_row(macs, {{"adr", "000413AAAAAA"}, {"user", str::str_int(ext)}});
  int32_t unreached = add_row(macs, {{"adr", "000413BBBBBB"}, {"user", str::str_int(ext)}});
  set_user_macs(reached, str(), str::str_int(ext));
  set_user_macs(unreached, str(), str::str_int(ext));
  int32_t reg = add_registration(ext, "", 1);
  registrations.set(reg, "un", "000413AAAAAA", false, false);
  int32_t unmatched = add_registration(ext, "", 1);
  registrations.set(unmatched, "un", "000413CCCCCC", false, false);
  add_registration(ext, "message-summary", 1);

  resync_account_phones(ext);

  ASSERT_EQ(sent_registration_events.size(), 2u);
  EXPECT_EQ(sent_registration_events[0].registration, reg);
  EXPECT_EQ(sent_registration_events[0].event, str("check-sync"));
  EXPECT_EQ(sent_registration_events[0].domain, domain);
  EXPECT_EQ(sent_registration_events[1].registration, unmatched);
  EXPECT_EQ(macs.get(reached, "check-sync"), str());
  EXPECT_EQ(macs.get(unreached, "check-sync"), str("false"));
}

TEST_F(registrations_test, resync_of_a_non_extension_sends_nothing_and_marks_all) {
  int32_t acd = add_account(domain, "acds", {"60"});
  int32_t mac = add_row(macs, {{"adr", "000413AAAAAA"}, {"user", str::str_int(acd)}});
  set_user_macs(mac, str(), str::str_int(acd));
  int32_t reg = add_registration(acd, "", 1);
  registrations.set(reg, "un", "000413AAAAAA", false, false);
  resync_account_phones(acd);
  EXPECT_TRUE(sent_registration_events.empty());
  EXPECT_EQ(macs.get(mac, "check-sync"), str("false"));
}

}  // namespace
