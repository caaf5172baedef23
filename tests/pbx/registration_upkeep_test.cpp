// Registration upkeep: the hot-desking reverse lookup, the hand-over of new
// credentials to live registrations (kind 71) and clearing the
// registrations addressed to an account.
#include "pbx/registration_upkeep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/accounts/account_settings.h"
#include "foundation/clock.h"
#include "foundation/time_text.h"
#include "pbx/user_macs.h"
#include "tests/pbx/accounts_world.h"

namespace call_test {
namespace {

// Every kind-71 message posted so far, as "tag=value" fields joined by
// blanks, in posting order.
std::vector<std::string> credential_messages() {
  std::vector<std::string> out;
  for (const str& m : posted_down) {
    soap_parsed p = soap_parse(m);
    if (p.kind != 71) continue;
    std::string line;
    for (const auto& [tag, value] : p.fields) line += (line.empty() ? "" : " ") + n(tag) + "=" + value;
    out.push_back(line);
  }
  return out;
}

class registration_upkeep : public accounts_world {
 protected:
  void SetUp() override {
    accounts_world::SetUp();
    a = named_domain("a.example");
    b = named_domain("b.example");
  }
  void TearDown() override {
    for (int32_t r : mac_rows) set_user_macs(static_cast<uint32_t>(r), macs.get(r, col_macs_user), str());
    accounts_world::TearDown();
  }
  // A registration (empty event) or subscription from `fuser` to `tuser`
  // whose expiry lies expires_in seconds from now (negative: past).
  static int32_t reg(int32_t fuser, int32_t tuser, const char* call_id, int expires_in = 3600,
                     const char* event = "") {
    const uint64_t when = now_ns() + static_cast<uint64_t>(static_cast<int64_t>(expires_in) * 1000000000);
    return row(registrations, {{&col_registrations_fuser, n(fuser)},
                               {&col_registrations_tuser, n(tuser)},
                               {&col_registrations_event, event},
                               {&col_registrations_callid, call_id},
                               {&col_registrations_date, t(time_to_hex(when))}});
  }
  void mac_row(int32_t id, int32_t account, const char* adr, const char* pass) {
    macs.make_row(id);
    macs.set(id, col_macs_adr, str(adr), false, false);
    macs.set(id, col_macs_pass, str(pass), false, false);
    macs.set(id, col_macs_user, str::str_int(account), false, false);
    set_user_macs(static_cast<uint32_t>(id), str(), str::str_int(account));
    mac_rows.push_back(id);
  }

  int32_t a = 0, b = 0;
  std::vector<int32_t> mac_rows;
};

TEST_F(registration_upkeep, hot_desking_is_found_per_domain_by_exact_name) {
  const int32_t a201 = ext(a, "201", {{"cfr", "301"}});
  const int32_t b401 = ext(b, "401", {{"cfr", "301"}});
  const int32_t a202 = ext(a, "202", {{"cfr", "303"}});
  ext(a, "203", {{"cfr", "303"}});  // a second one at the same desk: the first wins
  ext(a, "204");                    // no hot desking (empty cfr)
  ext(a, "205", {{"cfr", "3010"}});
  struct {
    int32_t domain;
    const char* name;
    int32_t expect;
  } cases[] = {
      {a, "301", a201}, {b, "301", b401}, {a, "302", 0}, {a, "303", a202}, {b, "303", 0},
      {a, "30", 0},     {a, "", 0},       {0, "301", 0}, {a, " 301", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(n(c.domain) + " '" + c.name + "'");
    EXPECT_EQ(find_cfr_users(c.domain, str(c.name)), c.expect);
  }
}

TEST_F(registration_upkeep, a_hot_desking_cell_of_an_account_that_is_no_extension_is_passed_over) {
  // An extensions row whose id a hunt group's users row also names.
  const int32_t hunt = ext(a, "600", {}, "hunts");
  const int32_t real = ext(a, "201", {{"cfr", "301"}});
  users.set(hunt, col_users_id, users.get(real, col_users_id), false, false);
  EXPECT_EQ(find_cfr_users(a, str("301")), real);
}

TEST_F(registration_upkeep, a_new_password_reaches_every_live_registration_and_subscription) {
  const int32_t user = ext(a, "41", {{"password", "s3cret"}});
  const int32_t other = ext(a, "42");
  reg(user, user, "phone-1");
  reg(user, other, "sub-1", 600, "dialog");  // its subscription to another user counts too
  const int32_t expired = reg(user, user, "phone-old", -60);
  reg(other, user, "watcher-1", 600, "dialog");  // another's subscription to it does not
  posted_down.clear();
  push_registration_credentials(user);
  EXPECT_EQ(credential_messages(),
            (std::vector<std::string>{"64=phone-1 153=41 95=s3cret", "64=sub-1 153=41 95=s3cret"}));
  EXPECT_FALSE(registrations.row_exists(expired));
}

TEST_F(registration_upkeep, the_mac_pairs_follow_the_accounts_own) {
  const int32_t user = ext(a, "41", {{"password", "pw"}});
  mac_row(501, user, "\x00\x04\x13\x01\x02\x03", "macpw");
  reg(user, user, "phone-1");
  posted_down.clear();
  push_registration_credentials(user);
  const std::vector<std::string> got = credential_messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("64=phone-1 153=41 95=pw 153=", 0), 0u) << got[0];
  EXPECT_NE(got[0].find(" 95=macpw"), std::string::npos) << got[0];
}

TEST_F(registration_upkeep, without_live_registrations_nothing_is_posted) {
  const int32_t user = ext(a, "41", {{"password", "pw"}});
  posted_down.clear();
  push_registration_credentials(user);
  push_registration_credentials(0);
  push_registration_credentials(-3);
  EXPECT_TRUE(credential_messages().empty());
}

TEST_F(registration_upkeep, changing_the_sip_password_pushes_the_new_one) {
  const int32_t user = ext(a, "41", {{"password", "old"}});
  reg(user, user, "phone-1");
  posted_down.clear();
  set_account_setting(user, str("password"), str("N3w-Pass-word"));
  EXPECT_EQ(credential_messages(), std::vector<std::string>{"64=phone-1 153=41 95=N3w-Pass-word"});
}

TEST_F(registration_upkeep, clearing_removes_what_is_addressed_to_the_account_only) {
  const int32_t user = ext(a, "41");
  const int32_t other = ext(a, "42");
  const int32_t own = reg(user, user, "phone-1");
  const int32_t expired = reg(user, user, "phone-old", -60);
  const int32_t watched = reg(other, user, "watcher-1", 600, "dialog");
  const int32_t outgoing = reg(user, other, "sub-1", 600, "dialog");
  const int32_t unrelated = reg(other, other, "phone-2");
  clear_user_registrations(user);
  EXPECT_FALSE(registrations.row_exists(own));
  EXPECT_FALSE(registrations.row_exists(expired));
  EXPECT_FALSE(registrations.row_exists(watched));
  EXPECT_TRUE(registrations.row_exists(outgoing));
  EXPECT_TRUE(registrations.row_exists(unrelated));
  clear_user_registrations(0);
  EXPECT_TRUE(registrations.row_exists(unrelated));
}

}  // namespace
}  // namespace call_test
