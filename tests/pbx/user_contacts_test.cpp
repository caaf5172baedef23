#include "pbx/user_contacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/time_text.h"
#include "tests/pbx/accounts_world.h"

namespace call_test {
namespace {

std::vector<int32_t> ids(const resultset& set) {
  std::vector<int32_t> out;
  for (int32_t id : set) out.push_back(id);
  return out;
}

class user_contacts_lookup : public accounts_world {
 protected:
  void SetUp() override {
    accounts_world::SetUp();
    d = named_domain("a.example");
  }
  // A registration (empty event) or subscription whose expiry lies
  // expires_in seconds from now; 0 seconds stands for no expiry at all.
  static int32_t reg(int32_t tuser, const char* contact, int expires_in = 3600, const char* call_id = "c",
                     const char* event = "", int32_t fuser = 0, int32_t domain = 0) {
    const std::string date =
        expires_in == 0 ? "" : t(time_to_hex(now_ns() + static_cast<uint64_t>(static_cast<int64_t>(expires_in) * 1000000000)));
    return row(registrations, {{&col_registrations_tuser, n(tuser)},
                               {&col_registrations_fuser, n(fuser)},
                               {&col_registrations_domain, n(domain)},
                               {&col_registrations_event, event},
                               {&col_registrations_contact, contact},
                               {&col_registrations_callid, call_id},
                               {&col_registrations_date, date}});
  }
  static int32_t token(int32_t user, const char* value) {
    return row(fcmregs, {{&col_fcmregs_user, n(user)}, {&col_fcmregs_token, value}});
  }
  int32_t d = 0;
};

TEST_F(user_contacts_lookup, HotDeskingRingsTheTargetsPhonesAndKeepsTheUsersOwnBrowserAndApp) {
  const int32_t desk = ext(d, "40");
  const int32_t user = ext(d, "41", {{"cfr", "40"}});
  const int32_t desk_phone = reg(desk, "<sip:40@10.0.0.1>");
  reg(desk, "<sip:40@b;wrtc=true>");          // the target's browser: never for the user
  reg(user, "<sip:41@10.0.0.2>");               // the user's own phone: replaced by the desk
  const int32_t browser = reg(user, "<sip:41@b;wrtc=true>", 3600, "app-1");
  const int32_t push = token(user, "push-1");
  const user_contacts c = get_user_push_contacts(static_cast<uint32_t>(user));
  EXPECT_EQ(ids(c.regs), (std::vector<int32_t>{desk_phone, browser}));
  EXPECT_EQ(ids(c.tokens), std::vector<int32_t>{push});
  EXPECT_TRUE(c.app_regs.empty());
  EXPECT_EQ(get_cfr_user(static_cast<uint32_t>(user)), static_cast<uint32_t>(desk));
}

TEST_F(user_contacts_lookup, AnUnusableHotDeskingTargetFallsBackToTheUser) {
  const int32_t off = ext(d, "40");
  users.set(off, col_users_disabled, str("true"), false, false);
  struct Case {
    const char* cfr;
  } cases[] = {{"99"}, {"40"}, {""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cfr);
    registrations.clear();
    const int32_t user = ext(d, (std::string("41") + c.cfr).c_str(), {{"cfr", c.cfr}});
    const int32_t own = reg(user, "<sip:41@10.0.0.2>");
    EXPECT_EQ(ids(get_user_push_contacts(static_cast<uint32_t>(user)).regs), std::vector<int32_t>{own});
  }
  // A hunt group ignores cfr and euse.
  const int32_t hunt = ext(d, "500", {{"cfr", "40"}, {"euse", "teams"}}, "hunts");
  EXPECT_EQ(get_cfr_user(static_cast<uint32_t>(hunt)), static_cast<uint32_t>(hunt));
  EXPECT_TRUE(get_user_push_contacts(static_cast<uint32_t>(hunt)).teams.empty());
}

TEST_F(user_contacts_lookup, OnlyAnExactWrtcTrueIsABrowser) {
  const int32_t user = ext(d, "41");
  ext(d, "40");
  const char* sip_contacts[] = {"<sip:41@b;wrtc=TRUE>", "<sip:41@b;wrtc>", "<sip:41@b;wrtc=1>", "garbage"};
  for (const char* contact : sip_contacts) {
    SCOPED_TRACE(contact);
    registrations.clear();
    const int32_t r = reg(user, contact);
    EXPECT_EQ(ids(get_user_push_contacts(static_cast<uint32_t>(user)).regs), std::vector<int32_t>{r});
    extensions.set(users.get(user, col_users_id).to_int(), str("cfr"), str("40"), false, false);
    EXPECT_TRUE(get_user_push_contacts(static_cast<uint32_t>(user)).regs.empty()) << "a SIP phone: replaced by the desk";
    extensions.set(users.get(user, col_users_id).to_int(), str("cfr"), str(), false, false);
  }
  registrations.clear();
  const int32_t upper_name = reg(user, "<sip:41@b;WRTC=true>");
  extensions.set(users.get(user, col_users_id).to_int(), str("cfr"), str("40"), false, false);
  EXPECT_EQ(ids(get_user_push_contacts(static_cast<uint32_t>(user)).regs), std::vector<int32_t>{upper_name})
      << "the parameter's name is compared without case";
}

TEST_F(user_contacts_lookup, AConnectedAppIsNotWokenByPush) {
  for (int c = 0; c < log_category_count; c++) set_log_level(c, str("9"));
  set_log_length(100);
  logging_enabled = true;
  clear_log();
  const int32_t user = ext(d, "41");
  const int32_t app = reg(user, "<sip:41@b;wrtc=true>", 3600, "tok-1");
  token(user, "tok-1");
  const int32_t other = token(user, "tok-2");
  const user_contacts c = get_user_push_contacts(static_cast<uint32_t>(user));
  EXPECT_EQ(ids(c.regs), std::vector<int32_t>{app});
  EXPECT_EQ(ids(c.app_regs), std::vector<int32_t>{app});
  EXPECT_EQ(ids(c.tokens), std::vector<int32_t>{other});
  int skips = 0;
  for (const log_entry& e : system_log.entries)
    if (t(e.text) == "Skipping token tok-1 for 41") ++skips;
  EXPECT_EQ(skips, 1);
  logging_enabled = false;
  clear_log();

  // The same token while the app's registration has expired: woken by push.
  registrations.set(app, col_registrations_date, time_to_hex(now_ns() - 5000000000ULL), false, false);
  const user_contacts later = get_user_push_contacts(static_cast<uint32_t>(user));
  EXPECT_TRUE(later.regs.empty());
  EXPECT_EQ(later.tokens.size(), 2u);
  EXPECT_FALSE(registrations.row_exists(app));
}

TEST_F(user_contacts_lookup, ExpiryIsJudgedInWholeRoundedSeconds) {
  const int32_t user = ext(d, "41");
  struct Case {
    const char* name;
    int64_t offset_ms;  // expiry relative to now
    bool live;
  } cases[] = {
      {"an hour ahead", 3600000, true},
      {"1 s ago", -1000, true},
      {"1.4 s ago", -1400, true},
      {"2 s ago", -2000, false},
      {"far in the past", -86400000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t now = now_ns();
    const int32_t r = reg(user, "<sip:41@p>");
    registrations.set(r, col_registrations_date, time_to_hex(now + static_cast<uint64_t>(c.offset_ms * 1000000)), false, false);
    EXPECT_EQ(registration_is_live(r, now), c.live);
    EXPECT_EQ(registrations.row_exists(r), c.live);
  }
  const char* damaged[] = {"zz", "0000", "ffffffffffffffff", "7fffffffffffffff"};
  for (const char* date : damaged) {
    SCOPED_TRACE(date);
    const int32_t r = reg(user, "<sip:41@p>");
    registrations.set(r, col_registrations_date, str(date), false, false);
    const bool live = registration_is_live(r, now_ns());
    EXPECT_EQ(registrations.row_exists(r), live);
    if (std::string(date) == "zz" || std::string(date) == "0000") {
      EXPECT_FALSE(live) << "unreadable: time 0";
    }
  }
  const int32_t forever = reg(user, "<sip:41@p>", 0);
  EXPECT_TRUE(registration_is_live(forever, now_ns()));
}

TEST_F(user_contacts_lookup, TeamsIsAContactOfItsOwn) {
  const int32_t user = ext(d, "41", {{"euse", "teams"}});
  const user_contacts c = get_user_push_contacts(static_cast<uint32_t>(user));
  EXPECT_EQ(ids(c.teams), std::vector<int32_t>{user});
  EXPECT_TRUE(c.has_contact());
  EXPECT_FALSE(get_user_push_contacts(static_cast<uint32_t>(ext(d, "42"))).has_contact());
}

TEST_F(user_contacts_lookup, SubscriptionsOfAnAccountAndTowardsATarget) {
  const int32_t user = ext(d, "41");
  const int32_t mwi = reg(0, "<sip:41@p>", 3600, "m", "message-summary", user);
  reg(user, "<sip:41@p>", 3600, "m2", "message-summary", 0);  // someone else's mailbox
  const int32_t watcher = reg(user, "<sip:42@p>", 3600, "w", "dialog", 99);
  const int32_t gone = reg(user, "<sip:43@p>", -10, "g", "dialog", 98);
  const int32_t indexed = reg(7, "<sip:44@p>", 3600, "i", "dialog", 97);
  row(regidx, {{&col_regidx_user, n(user)}, {&col_regidx_event, "dialog"}, {&col_regidx_reg, n(indexed)}});
  EXPECT_EQ(ids(get_user_subscriptions(static_cast<uint32_t>(user), str("message-summary")).regs),
            std::vector<int32_t>{mwi});
  EXPECT_EQ(ids(get_user_subscriptions(static_cast<uint32_t>(user), str("dialog")).regs),
            (std::vector<int32_t>{watcher, indexed}));
  EXPECT_FALSE(registrations.row_exists(gone));

  const int32_t lamp = reg(0, "<sip:45@p>", 3600, "l", "dialog", 96, d);
  registrations.set(lamp, col_registrations_tuser, str("*7741"), false, false);
  reg(0, "<sip:46@p>", 3600, "l2", "dialog", 95, d + 1);
  EXPECT_EQ(ids(get_subscriptions_for_target(static_cast<uint32_t>(d), str("*7741"), str("dialog")).regs),
            std::vector<int32_t>{lamp});

  const int32_t app = reg(user, "<sip:41@b;wrtc=true>", 3600, "tok");
  token(user, "tok");
  EXPECT_EQ(ids(get_user_subscriptions(static_cast<uint32_t>(user), str()).app_regs), std::vector<int32_t>{app});
}

}  // namespace
}  // namespace call_test
