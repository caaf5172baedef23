#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "db/accounts/account_create.h"
#include "db/accounts/domain_create.h"
#include "db/accounts/lookup.h"
#include "db/settings/registry.h"
#include "tests/db/accounts/account_write_fixture.h"
#include "tests/support/posted_messages.h"
#include "tests/support/soap_fields.h"
#include "web/web_session_standin.h"

namespace {

using account_write_test::account_tables;
using account_write_test::list;

class account_create : public account_tables {
 protected:
  void SetUp() override {
    account_tables::SetUp();
    saved_ani = read_registry_unchecked(reg_ani_dom_admin);
    set_registry_value(reg_ani_dom_admin, "true");
    ASSERT_EQ(create_domain(list({"one.example"})), str("ok"));
    ASSERT_EQ(create_domain(list({"two.example"})), str("ok"));
    one = find_domain_by_alias("one.example");
    two = find_domain_by_alias("two.example");
  }
  void TearDown() override {
    set_registry_value(reg_ani_dom_admin, saved_ani);
    account_tables::TearDown();
  }

  // The user_alias rows of the account: name, type and display per row.
  static std::vector<std::vector<str>> aliases_of(int32_t account) {
    std::vector<std::vector<str>> out;
    for (int32_t id : user_alias.select("user", str::str_int(account)))
      out.push_back({user_alias.get(id, "name"), user_alias.get(id, "type"),
                     user_alias.get(id, "display")});
    return out;
  }

  str saved_ani;
  int32_t one = 0;
  int32_t two = 0;
};

TEST_F(account_create, every_type_is_created_with_its_name) {
  const char* types[] = {"extensions", "attendants", "callingcards", "hunts",
                         "hoots",      "srvflags",   "ivrnodes",     "alerts",
                         "colines",    "acds",       "conferences",  "orbits"};
  int n = 100;
  for (const char* type : types) {
    SCOPED_TRACE(type);
    const str name = str::str_int(n++);
    const str answer = create_account(one, 0, {name}, type, false, false);
    ASSERT_TRUE(answer.is_number()) << answer.c_str();
    const int32_t id = answer.to_int();
    EXPECT_EQ(users.get(id, "type"), str(type));
    EXPECT_EQ(users.get(id, "domain"), str::str_int(one));
    EXPECT_EQ(user_alias.get(users.get(id, "alias").to_int(), "name"), name);
    EXPECT_EQ(find_account(one, name), id);
    EXPECT_EQ(find_extension_by_name(str::str_int(one), name),
              str(type) == str("extensions") ? answer : str());
  }
  EXPECT_TRUE(is_account_type("orbits"));
  EXPECT_FALSE(is_account_type("Extensions"));
  EXPECT_FALSE(is_account_type("users"));
  EXPECT_FALSE(is_account_type(""));
}

TEST_F(account_create, refusals_write_nothing) {
  ASSERT_TRUE(create_account(one, 0, list({"100", "alice"}), "extensions", false, false).is_number());
  ASSERT_TRUE(create_account(two, 0, list({"+4930123456"}), "extensions", true, false).is_number());
  const auto before = snapshot();
  struct refusal {
    std::vector<str> names;
    const char* type;
    const char* answer;
  };
  const std::vector<refusal> cases = {
      {{}, "nosuchtype", "invalid_user_type"},
      {list({"101"}), "", "invalid_user_type"},
      {list({"101"}), "users", "invalid_user_type"},
      {{}, "extensions", "no_username"},
      {list({"", "-()", " / . "}), "extensions", "no_username"},
      // Names outside the account-name syntax.
      {list({"john doe"}), "extensions", "no_username"},
      {list({"101", "bob@one"}), "extensions", "no_username"},
      {{str("caf\xc3\xa9")}, "extensions", "no_username"},
      {{str("a\0b", 3)}, "extensions", "no_username"},
      {list({"+49 30x"}), "extensions", "no_username"},
      // Names held by another account.
      {list({"101", "100"}), "extensions", "user_exists"},
      {list({"ALICE"}), "hunts", "user_exists"},
      {list({"+49 (30) 123-456"}), "extensions", "user_exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(create_account(one, 0, c.names, c.type, true, false), str(c.answer));
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(account_create, name_keys_types_and_display) {
  const str answer = create_account(
      one, 0, list({"Alice", "-()", "+1 (212) 555-0100", "123", "abcdef", "12345", "+1"}),
      "extensions", true, false);
  ASSERT_TRUE(answer.is_number());
  const int32_t id = answer.to_int();
  const std::vector<std::vector<str>> expected = {
      {"alice", "acc", "Alice"},  {"+12125550100", "did", "+1 (212) 555-0100"},
      {"123", "acc", "123"},      {"abcdef", "did", "abcdef"},
      {"12345", "acc", "12345"},  {"+1", "did", "+1"},
  };
  EXPECT_EQ(aliases_of(id), expected);
  EXPECT_EQ(user_alias.get(users.get(id, "alias").to_int(), "name"), str("alice"));
  std::set<str> plain;
  domain_alias_name_set(one, plain);
  EXPECT_EQ(plain, (std::set<str>{"123", "12345", "abcdef", "alice"}));
}

TEST_F(account_create, replacing_names_keeps_the_id) {
  const str id = create_account(one, 0, list({"100", "alice"}), "extensions", false, false);
  const str other = create_account(one, 0, list({"200"}), "extensions", false, false);
  ASSERT_TRUE(id.is_number());
  ASSERT_TRUE(other.is_number());
  const int32_t old_primary = users.get(id.to_int(), "alias").to_int();

  EXPECT_EQ(create_account(one, id.to_int(), list({"alice", "101"}), "extensions", false, false),
            id);
  const std::vector<std::vector<str>> expected = {{"alice", "acc", "alice"}, {"101", "acc", "101"}};
  EXPECT_EQ(aliases_of(id.to_int()), expected);
  EXPECT_NE(users.get(id.to_int(), "alias").to_int(), old_primary);
  EXPECT_EQ(find_account(one, "100"), 0);
  EXPECT_EQ(find_account(one, "alice"), id.to_int());

  // Another account's name is refused, and the refusal changes nothing.
  const auto before = snapshot();
  EXPECT_EQ(create_account(one, id.to_int(), list({"alice", "200"}), "extensions", false, false),
            str("user_exists"));
  EXPECT_EQ(snapshot(), before);
}

// A trunk's set-up carries the plain names of its domain, so a new plain
// name hands the domain's trunks over again; a "+" number changes no set.
TEST_F(account_create, new_plain_names_hand_the_domains_trunks_over) {
  const int32_t t1 = trunks.create_row(false);
  trunks.set(t1, "domain", str::str_int(one), false, false);
  const int32_t t2 = trunks.create_row(false);
  trunks.set(t2, "domain", str::str_int(two), false, false);
  const int32_t t3 = trunks.create_row(false);
  trunks.set(t3, "domain", str::str_int(one), false, false);
  posted_down.clear();
  ASSERT_TRUE(create_account(one, 0, list({"300"}), "extensions", false, false).is_number());
  ASSERT_EQ(posted_down.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const soap_fields m = read_soap(posted_down[i]);
    EXPECT_EQ(m.kind, 61);
    EXPECT_EQ(m.all(85), std::vector<std::string>{std::to_string(i == 0 ? t1 : t3)});
    EXPECT_EQ(m.all(37), std::vector<std::string>{"300"});
  }
  posted_down.clear();
  ASSERT_TRUE(create_account(one, 0, list({"+4930555"}), "extensions", true, false).is_number());
  EXPECT_TRUE(posted_down.empty());
  posted_down.clear();
}

TEST_F(account_create, plus_numbers_across_domains) {
  ASSERT_TRUE(create_account(two, 0, list({"+4930123456"}), "extensions", true, false).is_number());
  EXPECT_EQ(create_account(one, 0, list({"+49-30-123456"}), "extensions", true, false),
            str("user_exists"));
  // The import only needs the number to be free in its own domain.
  EXPECT_TRUE(create_account(one, 0, list({"+4930123456"}), "extensions", true, true).is_number());
  EXPECT_EQ(create_account(two, 0, list({"+4930123456"}), "extensions", true, true),
            str("user_exists"));
}

TEST_F(account_create, plus_numbers_need_the_right) {
  set_registry_value(reg_ani_dom_admin, "false");
  const auto before = snapshot();
  EXPECT_EQ(create_account(one, 0, list({"100", "+4930111"}), "extensions", false, false),
            str("user_exists"));
  EXPECT_EQ(snapshot(), before);
  const str id = create_account(one, 0, list({"100", "+4930111"}), "extensions", true, false);
  ASSERT_TRUE(id.is_number());
  // A number the account already has stays allowed.
  EXPECT_EQ(create_account(one, id.to_int(), list({"+4930111", "101"}), "extensions", false, false),
            id);
  EXPECT_EQ(create_account(one, id.to_int(), list({"+4930222"}), "extensions", false, false),
            str("user_exists"));
  set_registry_value(reg_ani_dom_admin, "true");
  EXPECT_EQ(create_account(one, id.to_int(), list({"+4930222"}), "extensions", false, false), id);
}

TEST_F(account_create, from_session_sets_the_page_variables) {
  web_session session;
  session.set("domain", str::str_int(one));
  const int32_t id = create_account_from_session(session, list({"Bob", "300"}), "extensions");
  ASSERT_NE(id, 0);
  EXPECT_EQ(session.get("user_created"), str("true"));
  EXPECT_EQ(session.get("user_primary"), str("bob"));

  web_session taken;
  taken.set("domain", str::str_int(one));
  EXPECT_EQ(create_account_from_session(taken, list({"300"}), "hunts"), 0);
  EXPECT_EQ(taken.get("user_exists"), str("true"));
  EXPECT_TRUE(taken.get("user_created").empty());

  web_session bad_type;
  EXPECT_EQ(create_account_from_session(bad_type, list({"301"}), "trunks"), 0);
  EXPECT_EQ(bad_type.get("invalid_user_type"), str("true"));

  // A session without a role is no system administrator.
  set_registry_value(reg_ani_dom_admin, "false");
  web_session plus;
  plus.set("domain", str::str_int(one));
  EXPECT_EQ(create_account_from_session(plus, list({"+4930999"}), "extensions"), 0);
  EXPECT_EQ(plus.get("user_exists"), str("true"));
}

}  // namespace
