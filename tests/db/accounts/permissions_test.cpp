#include "db/accounts/permissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "db/schema/tables.h"
#include "foundation/log.h"
#include "tests/db/accounts/group_tables_fixture.h"
#include "system/failover_standin.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

using group_test::group_tables;
using group_test::s;

std::vector<int32_t> sorted(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

const char* const standard[] = {"call", "cell", "blf", "pickup", "web", "app", "ahrec", "page"};

TEST(permission_words, exactly_eight_standard_words) {
  for (const char* word : standard) EXPECT_TRUE(is_standard_permission(s(word))) << word;
  for (const char* word : {"acd", "Call", "BLF", "", "call ", "calls", "group", "manrec"})
    EXPECT_FALSE(is_standard_permission(s(word))) << word;
}

class permissions : public group_tables {
 protected:
  // Every log line written since the capture started.
  static std::vector<std::string> lines(const log_capture& log) { return log.texts(); }
};

TEST_F(permissions, domain_without_groups_gives_standard_words_only) {
  const int32_t a = add_extension("40");
  const int32_t b = add_extension("41");
  for (const char* word : standard) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(account_has_permission(a, s(word)));
    EXPECT_TRUE(account_has_permission_to(a, b, s(word)));
    EXPECT_FALSE(account_has_general_permission(a, s(word)));
  }
  for (const char* word : {"acd", "manrec", "mancdr", "Call"}) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(account_has_permission(a, s(word)));
    EXPECT_FALSE(account_has_permission_to(a, b, s(word)));
    EXPECT_FALSE(account_has_general_permission(a, s(word)));
  }
}

TEST_F(permissions, specific_blf_group_restricts_its_members_only) {
  const int32_t a = add_extension("40");
  const int32_t b = add_extension("41");
  const int32_t c = add_extension("42");
  const int32_t d = add_extension("43");
  const int32_t g = add_group("specific", "blf");
  add_member(g, a);
  add_access(g, b);

  EXPECT_TRUE(account_has_permission_to(a, b, s("blf")));
  EXPECT_FALSE(account_has_permission_to(a, c, s("blf")));
  EXPECT_FALSE(account_has_permission_to(a, d, s("blf")));
  for (int32_t target : {a, b, c}) EXPECT_TRUE(account_has_permission_to(d, target, s("blf")));
  EXPECT_TRUE(account_has_permission(a, s("blf")));
  EXPECT_FALSE(account_has_permission(d, s("blf")));  // the domain now lists the word
  EXPECT_TRUE(domain_grants_permission(domain, s("blf")));
  // Other words keep their defaults.
  EXPECT_TRUE(account_has_permission(d, s("pickup")));
  EXPECT_TRUE(account_has_permission_to(a, c, s("pickup")));
}

TEST_F(permissions, star_member_with_empty_scope_admits_everybody) {
  std::vector<int32_t> all = {add_extension("40"), add_extension("41"), add_extension("42")};
  const int32_t g = add_group("", "pickup acd");
  add_member_text(g, s("*"));
  for (int32_t actor : all)
    for (int32_t target : all) {
      EXPECT_TRUE(account_has_permission_to(actor, target, s("pickup")));
      EXPECT_TRUE(account_has_permission_to(actor, target, s("acd")));
    }
  EXPECT_TRUE(is_group_member(g, 123456));  // "*" does not look at the domain
}

TEST_F(permissions, scopes_of_a_members_groups_decide_the_target) {
  const int32_t a = add_extension("40");
  const int32_t b = add_extension("41");
  const int32_t c = add_extension("42");
  struct row {
    const char* scope;
    bool access_b;    // an access row for b
    bool member_b;    // b is a member too
    bool to_b, to_c;  // expected answers for a non-standard word
  };
  const row rows[] = {
      {"public", false, false, true, true},   {"specific", false, false, false, false},
      {"specific", true, false, true, false}, {"except", false, false, true, true},
      {"except", true, false, false, true},   {"", false, false, false, false},
      {"", false, true, true, false},         {"Public", false, true, true, false},
      {"other", true, false, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.scope) + (r.access_b ? " access" : "") + (r.member_b ? " member" : ""));
    groups.clear();
    group_members.clear();
    group_access.clear();
    group_permissions.clear();
    const int32_t g = add_group(r.scope, "acd");
    add_member(g, a);
    if (r.access_b) add_access(g, b);
    if (r.member_b) add_member(g, b);
    EXPECT_EQ(account_has_permission_to(a, b, s("acd")), r.to_b);
    EXPECT_EQ(account_has_permission_to(a, c, s("acd")), r.to_c);
    // Without membership nothing is granted, whatever the scope.
    EXPECT_FALSE(account_has_permission_to(c, b, s("acd")));
    EXPECT_EQ(group_applies_to_account(g, b), r.to_b || r.member_b);
  }
}

TEST_F(permissions, any_admitting_group_is_enough) {
  const int32_t a = add_extension("40");
  const int32_t b = add_extension("41");
  const int32_t c = add_extension("42");
  const int32_t narrow = add_group("specific", "blf");
  add_member(narrow, a);
  add_access(narrow, b);
  const int32_t wide = add_group("specific", "blf");
  add_member(wide, a);
  add_access(wide, c);
  EXPECT_TRUE(account_has_permission_to(a, b, s("blf")));
  EXPECT_TRUE(account_has_permission_to(a, c, s("blf")));
  EXPECT_FALSE(account_has_permission_to(a, a, s("blf")));
}

TEST_F(permissions, groups_of_other_domains_change_nothing_here) {
  const int32_t a = add_extension("40");
  const int32_t b = add_extension("41");
  const int32_t other = add_domain("b.example");
  const int32_t g = add_group(other, "specific", "blf call");
  add_member(g, a);
  EXPECT_FALSE(domain_grants_permission(domain, s("blf")));
  EXPECT_TRUE(domain_grants_permission(other, s("blf")));
  EXPECT_TRUE(account_has_permission(a, s("blf")));
  EXPECT_TRUE(account_has_permission_to(a, b, s("blf")));
}

// The checks find an account's groups either from the "*" rows and word rows
// or by asking each group of the domain, whichever list is shorter; other
// domains' rows decide which way is taken, never the answer.
TEST_F(permissions, answers_do_not_depend_on_other_domains_rows) {
  for (int other_groups : {0, 12}) {
    SCOPED_TRACE(other_groups);
    for (table* t : {&groups, &group_members, &group_access, &group_permissions}) t->clear();
    const int32_t a = add_extension("40");
    const int32_t b = add_extension("41");
    const int32_t c = add_extension("42");
    const int32_t other = add_domain("b.example");
    for (int i = 0; i < other_groups; ++i) {
      const int32_t g = add_group(other, "public", "blf pickup acd");
      add_member_text(g, s("*"));
    }
    const int32_t everybody = add_group("", "pickup");
    add_member_text(everybody, s("*"));
    const int32_t watchers = add_group("specific", "blf");
    add_member(watchers, a);
    add_access(watchers, b);
    // A reference written differently names no group.
    const int32_t odd = add_group("public", "acd");
    const int32_t row = group_members.create_row(false);
    group_members.set(row, s("ref"), s("0") + str::str_int(odd), false, false);
    group_members.set(row, s("user"), str::str_int(c), false, false);

    EXPECT_TRUE(account_has_permission_to(c, a, s("pickup")));
    EXPECT_TRUE(account_has_permission(c, s("pickup")));
    EXPECT_TRUE(account_has_permission_to(a, b, s("blf")));
    EXPECT_FALSE(account_has_permission_to(a, c, s("blf")));
    EXPECT_TRUE(account_has_permission_to(c, a, s("blf")));
    EXPECT_FALSE(account_has_permission(c, s("blf")));
    EXPECT_FALSE(account_has_permission(c, s("acd")));
    EXPECT_FALSE(account_has_permission_to(c, a, s("acd")));
    EXPECT_FALSE(account_has_general_permission(c, s("acd")));
    EXPECT_TRUE(domain_grants_permission(domain, s("blf")));
    EXPECT_FALSE(domain_grants_permission(domain, s("call")));
    EXPECT_TRUE(account_has_permission(c, s("call")));
    users.clear();
    user_alias.clear();
    extensions.clear();
  }
}

TEST_F(permissions, never_across_domains) {
  const int32_t a = add_extension("40");
  const int32_t b = add_extension("41");
  const int32_t other = add_domain("b.example");
  const int32_t x = add_account(other, "extensions", "40");
  const int32_t alias_only = add_account(other, "extensions", "44");
  users.set(alias_only, s("domain"), str(), false, false);  // found through its alias
  // A public "*" group in the actor's domain, and one in the target's domain
  // naming the actor: neither reaches across.
  const int32_t mine = add_group("public", "blf acd");
  add_member_text(mine, s("*"));
  const int32_t theirs = add_group(other, "public", "blf acd");
  add_member(theirs, a);
  for (const char* word : {"call", "blf", "acd", "pickup"}) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(account_has_permission_to(a, x, s(word)));
    EXPECT_FALSE(account_has_permission_to(x, a, s(word)));
    EXPECT_FALSE(account_has_permission_to(a, alias_only, s(word)));
    EXPECT_FALSE(account_has_permission_to(a, 0, s(word)));       // no target
    EXPECT_FALSE(account_has_permission_to(a, 999999, s(word)));  // missing target
    EXPECT_FALSE(account_has_permission_to(0, a, s(word)));       // no actor
  }
  EXPECT_TRUE(account_has_permission_to(a, b, s("blf")));
  EXPECT_TRUE(account_has_permission_to(a, b, s("call")));
  EXPECT_TRUE(account_has_permission_to(x, alias_only, s("call")));
}

TEST_F(permissions, resident_may_only_call_and_page) {
  const int32_t r = add_extension("40", "resident");
  const int32_t b = add_extension("41");
  for (const char* word : standard) {
    SCOPED_TRACE(word);
    const std::string w(word);
    EXPECT_EQ(account_has_permission(r, s(word)), w == "call");
    EXPECT_EQ(account_has_permission_to(r, b, s(word)), w == "call" || w == "page");
    EXPECT_FALSE(account_has_general_permission(r, s(word)));
  }
  // "page" on a target still goes through the groups.
  const int32_t g = add_group("specific", "page");
  add_member(g, r);
  EXPECT_FALSE(account_has_permission_to(r, b, s("page")));
  add_access(g, b);
  EXPECT_TRUE(account_has_permission_to(r, b, s("page")));
}

TEST_F(permissions, refusals_by_usage_write_their_messages) {
  const int32_t r = add_extension("40", "resident");
  const int32_t b = add_extension("41");
  log_capture log(8);
  EXPECT_FALSE(account_has_permission(r, s("blf")));
  EXPECT_FALSE(account_has_permission_to(r, b, s("pickup")));
  EXPECT_FALSE(account_has_general_permission(r, s("call")));
  EXPECT_EQ(lines(log), (std::vector<std::string>{
                            "Extension 40 with usage resident has no permission blf",
                            "Extension 40 with usage resident has no permission pickup to 41",
                            "Extension 40 with usage resident has no general permission call",
                        }));
  for (const log_entry& e : log.entries()) {
    EXPECT_EQ(e.category, uint32_t(log_cat_general));
    EXPECT_EQ(e.level, 8u);
  }
}

TEST_F(permissions, refusal_messages_respect_the_level) {
  const int32_t r = add_extension("40", "hotel");
  log_capture log(7);
  EXPECT_FALSE(account_has_permission(r, s("blf")));
  EXPECT_TRUE(lines(log).empty());
}

TEST_F(permissions, refusal_goes_to_the_domains_own_log) {
  const int32_t r = add_extension("40", "hotel");
  log_capture log(0);
  set_domain_log_level(domain, log_cat_general, s("8"));
  set_domain_log_length(domain, 100);
  EXPECT_FALSE(account_has_permission(r, s("web")));
  std::vector<std::string> own;
  {
    mutex_guard g(log_mutex, "test");
    for (const log_entry& e : domain_log_buffer(domain).entries) own.push_back(to_std(e.text));
  }
  log_delete_domain(domain);
  EXPECT_TRUE(lines(log).empty());
  EXPECT_EQ(own, std::vector<std::string>{"Extension 40 with usage hotel has no permission web"});
}

TEST_F(permissions, hotel_rooms_call_each_other_only_with_room2room) {
  const int32_t room1 = add_extension("101", "hotel");
  const int32_t room2 = add_extension("102", "hotel");
  const int32_t desk = add_extension("9");
  log_capture log(9);
  EXPECT_FALSE(account_has_permission_to(room1, room2, s("call")));
  domains.set(domain, s("room2room"), s("TRUE"), false, false);
  EXPECT_FALSE(account_has_permission_to(room1, room2, s("call")));
  EXPECT_TRUE(lines(log).empty());  // refused without a message
  EXPECT_TRUE(account_has_permission_to(room1, desk, s("call")));
  EXPECT_TRUE(account_has_permission_to(desk, room1, s("call")));
  // Whatever the groups say.
  const int32_t g = add_group("public", "call");
  add_member(g, room1);
  EXPECT_FALSE(account_has_permission_to(room1, room2, s("call")));
  domains.set(domain, s("room2room"), s("true"), false, false);
  EXPECT_TRUE(account_has_permission_to(room1, room2, s("call")));
  // room2 is a member of no group with the word: the default holds.
  EXPECT_TRUE(account_has_permission_to(room2, room1, s("call")));
}

TEST_F(permissions, general_permission_needs_a_public_group) {
  const int32_t a = add_extension("40");
  const int32_t b = add_extension("41");
  const int32_t g = add_group("specific", "mancdr");
  add_member(g, a);
  EXPECT_FALSE(account_has_general_permission(a, s("mancdr")));
  const int32_t p = add_group("public", "mancdr");
  add_member(p, a);
  EXPECT_TRUE(account_has_general_permission(a, s("mancdr")));
  EXPECT_FALSE(account_has_general_permission(b, s("mancdr")));
  EXPECT_FALSE(account_has_general_permission(a, s("viewcalls")));
}

TEST_F(permissions, member_list_with_star_is_the_enabled_extensions) {
  const int32_t e1 = add_extension("40");
  const int32_t e2 = add_extension("41");
  const int32_t off = add_account(domain, "extensions", "42", "", "true");
  const int32_t hunt = add_account(domain, "hunts", "43");
  add_account(add_domain("b.example"), "extensions", "40");
  const int32_t g = add_group("", "pickup");
  add_member(g, 7777);
  add_member_text(g, s("*"));
  add_member(g, off);
  EXPECT_EQ(ids(get_group_member_accounts(g)), sorted({e1, e2}));
  (void)hunt;

  const int32_t plain = add_group("", "pickup");
  add_member(plain, 7777);
  add_member(plain, off);
  EXPECT_EQ(ids(get_group_member_accounts(plain)), sorted({off, 7777}));
  EXPECT_TRUE(get_group_member_accounts(4242).empty());

  add_access(plain, e2);
  add_access(plain, 31);
  EXPECT_EQ(ids(get_group_access_accounts(plain)), sorted({e2, 31}));
}

TEST_F(permissions, adding_members) {
  const int32_t a = add_extension("40");
  const int32_t g = add_group("", "pickup");
  add_group_member(g, a);
  add_group_member(g, a);
  EXPECT_EQ(group_members.select(s("ref"), str::str_int(g)).size(), 1u);
  const int32_t row = group_members.find(s("ref"), str::str_int(g));
  EXPECT_EQ(group_members.get(row, s("user")), str::str_int(a));
  EXPECT_TRUE(group_members.get(row, s("sort")).empty());
  EXPECT_TRUE(is_group_member(g, a));
  EXPECT_FALSE(is_group_member(g, a + 1));

  const int32_t everybody = add_group("", "pickup");
  add_member_text(everybody, s("*"));
  add_group_member(everybody, a);
  EXPECT_EQ(group_members.select(s("ref"), str::str_int(everybody)).size(), 1u);
}

// A member added is on disk at once, its user cell included.
TEST_F(permissions, an_added_member_is_saved_at_once) {
  temp_dir dir;
  ASSERT_TRUE(dir.create("group_members_"));
  set_failover_state(false, true);
  const str saved_name = group_members.name;
  group_members.name = from_std(dir.file("group_members"));
  group_members.set_persist(true);
  const int32_t g = add_group("", "pickup");
  add_group_member(g, 7777);
  const int32_t row = group_members.find(s("ref"), str::str_int(g));
  const std::string file = file_text(dir.file("group_members/" + std::to_string(row) + ".xml"));
  group_members.set_persist(false);
  group_members.name = saved_name;
  EXPECT_NE(row, 0);
  EXPECT_NE(file.find("7777"), std::string::npos) << file;
}

TEST_F(permissions, a_group_applies_to_its_owner_whatever_the_scope) {
  const int32_t a = add_extension("40");
  const int32_t b = add_extension("41");
  for (const char* scope : {"", "specific", "except", "public", "odd"}) {
    SCOPED_TRACE(scope);
    const int32_t g = add_group(domain, scope, "blf", std::to_string(a).c_str());
    add_access(g, b);  // keeps "except" from admitting b
    EXPECT_TRUE(group_applies_to_account(g, a));
    // Ownership grants no word.
    EXPECT_FALSE(account_has_permission(a, s("blf")));
  }
}

// The checks as a plain walk over the groups of the actor's domain, one
// group at a time, asking each whether it has the word and the member. The
// checks find an account's groups from its member rows instead and must
// give the same answers, whatever the mix of groups, "*" rows, stray
// references and other domains' rows.
namespace walk {

bool member(int32_t group, int32_t account) {
  const str ref = str::str_int(group);
  return group_members.find2(s("ref"), ref, s("user"), str::str_int(account)) != 0 ||
         group_members.find2(s("ref"), ref, s("user"), s("*")) != 0;
}
bool has_word(int32_t group, const str& word) {
  return group_permissions.find2(s("ref"), str::str_int(group), s("name"), word) != 0;
}
bool listed(int32_t group, int32_t target) {
  return group_access.find2(s("ref"), str::str_int(group), s("user"), str::str_int(target)) != 0;
}
resultset of_domain(int32_t domain) { return groups.select(s("domain"), str::str_int(domain)); }
bool grants(int32_t domain, const str& word) {
  for (int32_t g : of_domain(domain))
    if (has_word(g, word)) return true;
  return false;
}
bool admits(int32_t group, int32_t target) {
  const str scope = groups.get(group, s("scope"));
  if (scope == s("public")) return true;
  if (scope == s("specific")) return listed(group, target);
  if (scope == s("except")) return !listed(group, target);
  return member(group, target);
}
bool permission(int32_t domain, int32_t account, const str& word) {
  for (int32_t g : of_domain(domain))
    if (has_word(g, word) && member(g, account)) return true;
  return is_standard_permission(word) && !grants(domain, word);
}
bool permission_to(int32_t domain, int32_t target_domain, int32_t account, int32_t target,
                   const str& word) {
  if (target_domain != domain) return false;  // tenants never reach into each other
  bool found = false;
  for (int32_t g : of_domain(domain)) {
    if (!has_word(g, word) || !member(g, account)) continue;
    found = true;
    if (admits(g, target)) return true;
  }
  return !found && is_standard_permission(word);
}
bool general(int32_t domain, int32_t account, const str& word) {
  for (int32_t g : of_domain(domain))
    if (has_word(g, word) && member(g, account) && groups.get(g, s("scope")) == s("public"))
      return true;
  return false;
}
bool applies(int32_t group, int32_t account) {
  return groups.get(group, s("owner")) == str::str_int(account) || admits(group, account);
}

}  // namespace walk

TEST_F(permissions, answers_match_a_walk_over_every_group_of_the_domain) {
  const int32_t other = add_domain("b.example");
  std::mt19937 random(20261217);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const char* const scopes[] = {"public", "specific", "except", "", "Public"};
  const char* const words[] = {"blf", "acd", "call", "pickup"};
  int mismatches = 0;
  std::string first_mismatch;
  auto check = [&](bool got, bool want, const std::string& what) {
    if (got == want) return;
    if (mismatches++ == 0) first_mismatch = what;
  };
  for (int round = 0; round < 150; ++round) {
    for (table* t : {&users, &user_alias, &extensions, &groups, &group_members, &group_access,
                     &group_permissions})
      t->clear();
    std::vector<int32_t> accounts;
    std::vector<int32_t> domain_of;
    for (int k = 0; k < 7; ++k) {
      const int32_t in = k < 5 ? domain : other;
      accounts.push_back(add_account(in, "extensions", std::to_string(40 + k).c_str()));
      domain_of.push_back(in);
    }
    // Many "*" groups elsewhere make the checks take their other path.
    const int crowd = pick(2) == 0 ? 0 : pick(12);
    for (int k = 0; k < crowd; ++k) add_member_text(add_group(other, "public", "blf acd"), s("*"));
    std::vector<int32_t> made;
    const int n = pick(7);
    for (int k = 0; k < n; ++k) {
      std::string list;
      for (const char* word : words)
        if (pick(2) == 0) list += std::string(word) + " ";
      const std::string owner = pick(4) == 0 ? std::to_string(accounts[pick(7)]) : "";
      const int32_t g = add_group(pick(4) == 0 ? other : domain, scopes[pick(5)], list.c_str(),
                                  owner.c_str());
      made.push_back(g);
      for (int m = pick(4); m > 0; --m) {
        const int r = pick(10);
        const str user = r == 0 ? s("*") : r == 1 ? s("999") : str::str_int(accounts[pick(7)]);
        if (pick(10) == 0) {  // a reference written differently names no group
          const int32_t row = group_members.create_row(false);
          group_members.set(row, s("ref"), s("0") + str::str_int(g), false, false);
          group_members.set(row, s("user"), user, false, false);
        } else {
          add_member_text(g, user);
        }
      }
      for (int m = pick(3); m > 0; --m) add_access(g, accounts[pick(7)]);
      if (pick(8) == 0) {
        const int32_t row = group_permissions.create_row(false);
        group_permissions.set(row, s("ref"), str::str_int(g) + s(" "), false, false);
        group_permissions.set(row, s("name"), s("call"), false, false);
      }
    }
    for (const char* w : words) {
      const str word = s(w);
      for (int32_t d : {domain, other})
        check(domain_grants_permission(d, word), walk::grants(d, word),
              "round " + std::to_string(round) + " grants " + w);
      for (size_t a = 0; a < accounts.size(); ++a) {
        const std::string who = "round " + std::to_string(round) + " " + w + " actor " +
                                std::to_string(accounts[a]);
        check(account_has_permission(accounts[a], word),
              walk::permission(domain_of[a], accounts[a], word), who);
        check(account_has_general_permission(accounts[a], word),
              walk::general(domain_of[a], accounts[a], word), who + " general");
        for (size_t t = 0; t < accounts.size(); ++t)
          check(account_has_permission_to(accounts[a], accounts[t], word),
                walk::permission_to(domain_of[a], domain_of[t], accounts[a], accounts[t], word),
                who + " to " + std::to_string(accounts[t]));
      }
    }
    for (int32_t g : made)
      for (int32_t a : accounts)
        check(group_applies_to_account(g, a), walk::applies(g, a),
              "round " + std::to_string(round) + " group " + std::to_string(g) + " applies to " +
                  std::to_string(a));
  }
  EXPECT_EQ(mismatches, 0) << first_mismatch;
}

}  // namespace
