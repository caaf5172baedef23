// Domain and account lookups over the alias tables: case rules, the
// "localhost" default domain, addresses, disabled accounts, and the name
// syntax rules.
#include "db/accounts/lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/db/accounts/accounts_tables_fixture.h"
#include "tests/support/test_util.h"

namespace {

using accounts_test::accounts_tables;

class Lookup : public accounts_tables {};

TEST_F(Lookup, FindDomainCaseAndLocalhostFallback) {
  const int32_t a = add_domain({"a.example.com", "alias-a.example.com"});
  const int32_t b = add_domain({"b.example.com"});
  EXPECT_EQ(find_domain(str("a.example.com")), a);
  EXPECT_EQ(find_domain(str("Alias-A.EXAMPLE.com")), a);
  EXPECT_EQ(find_domain(str("b.example.com")), b);
  EXPECT_EQ(find_domain(str("unknown.example.com")), 0);
  EXPECT_EQ(find_domain_by_alias(str("B.Example.Com")), b);

  add_domain_alias(b, "localhost");
  EXPECT_EQ(find_domain(str("unknown.example.com")), b);
  EXPECT_EQ(find_domain(str("A.example.com")), a);  // a real name still wins
  EXPECT_EQ(find_domain(str()), 0);                 // even with a default domain
  EXPECT_EQ(find_domain_by_alias(str("unknown.example.com")), 0);
  EXPECT_EQ(find_domain_by_alias(str()), 0);
}

TEST_F(Lookup, DamagedDomainCellFindsNothing) {
  const int32_t row = add_domain_alias(0, "broken.example.com");
  domain_alias.set(row, str("domain"), str("x12"), false, false);
  EXPECT_EQ(find_domain(str("broken.example.com")), 0);
  domain_alias.set(row, str("domain"), str("-3"), false, false);
  EXPECT_EQ(find_domain(str("broken.example.com")), 0);
}

TEST_F(Lookup, FindAccountByNameAndNumber) {
  const int32_t d1 = add_domain({"one.example.com"});
  const int32_t d2 = add_domain({"two.example.com", "localhost"});
  const int32_t alice = add_account(d1, "extensions", {"alice", "100", "+4930123"});
  const int32_t bob = add_account(d2, "extensions", {"bob", "100"});
  const int32_t queue = add_account(d2, "acds", {"queue", "Sales"});

  EXPECT_EQ(find_account(d1, str("alice")), alice);
  EXPECT_EQ(find_account(d1, str("ALICE")), alice);
  EXPECT_EQ(find_account(d1, str("100")), alice);
  EXPECT_EQ(find_account(d2, str("100")), bob);
  EXPECT_EQ(find_account(d1, str("+4930123")), alice);
  EXPECT_EQ(find_account(d2, str("alice")), 0);  // no fallback to another domain
  EXPECT_EQ(find_account(0, str("alice")), 0);
  EXPECT_EQ(find_account(d1, str()), 0);
  EXPECT_EQ(find_account(d2, str("queue")), queue);
  // Stored in mixed case against the rules: find_account lower-cases, so only
  // the exact pair lookup reaches it.
  EXPECT_EQ(find_account(d2, str("Sales")), 0);

  const account_alias_ids exact = find_account_alias(d2, str("Sales"));
  EXPECT_EQ(exact.first, queue);
  EXPECT_EQ(user_alias.get(exact.second, str("name")), str("Sales"));
  EXPECT_EQ(find_account_alias(d1, str("ALICE")), account_alias_ids(0, 0));
  const account_alias_ids number = find_account_alias(d1, str("100"));
  EXPECT_EQ(number.first, alice);
  EXPECT_EQ(user_alias.get(number.second, str("domain")), str::str_int(d1));

  const account_alias_ids any = find_account_alias_any_domain(str("bob"));
  EXPECT_EQ(any.first, bob);
  EXPECT_EQ(find_account_alias_any_domain(str("BOB")), account_alias_ids(0, 0));
  EXPECT_EQ(find_account_alias_any_domain(str("100")).first, alice);  // lowest row first
}

// Names shared by many domains, ids spread over many blocks of the index
// sets: each domain still finds its own account, and the first one by id.
TEST_F(Lookup, SharedNamesAcrossManyRows) {
  const int32_t a = add_domain({"a.example.com"});
  const int32_t b = add_domain({"b.example.com"});
  const int32_t c = add_domain({"c.example.com"});
  std::vector<int32_t> in_a, in_b;
  for (int i = 0; i < 600; ++i) {
    const std::string name = "n" + std::to_string(i / 2);
    const int32_t id = add_account(i % 2 ? b : a, "extensions", {name.c_str()});
    (i % 2 ? in_b : in_a).push_back(id);
  }
  for (int i = 0; i < 3000; ++i) add_account(c, "hunts", {"x"});
  const int32_t late = add_account(a, "extensions", {"x"});
  add_account(a, "extensions", {"x"});  // a second holder: the first one wins
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const str name = from_std("n" + std::to_string(i));
    EXPECT_EQ(find_account(a, name), in_a[static_cast<size_t>(i)]);
    EXPECT_EQ(find_account(b, name), in_b[static_cast<size_t>(i)]);
    EXPECT_EQ(find_account(c, name), 0);
  }
  EXPECT_EQ(find_account(a, str("x")), late);
  EXPECT_EQ(find_account(b, str("x")), 0);
  EXPECT_NE(find_account(c, str("x")), 0);
}

TEST_F(Lookup, DisabledAccountsAreNotFound) {
  const int32_t d = add_domain({"d.example.com"});
  const int32_t off = add_account(d, "extensions", {"200"}, true);
  const int32_t hunt = add_account(d, "hunts", {"300"});
  EXPECT_EQ(find_account(d, str("200")), 0);
  EXPECT_EQ(find_account_alias(d, str("200")), account_alias_ids(0, 0));
  EXPECT_EQ(find_account_alias_any_domain(str("200")), account_alias_ids(0, 0));
  EXPECT_EQ(find_account_by_address(str("200@d.example.com")), 0);
  EXPECT_EQ(find_account_alias_by_address(str("200@d.example.com")), account_alias_ids(0, 0));
  EXPECT_TRUE(account_is_disabled(off));
  EXPECT_TRUE(is_extension(off));
  EXPECT_FALSE(account_is_disabled(hunt));
  EXPECT_FALSE(is_extension(hunt));
  EXPECT_FALSE(is_extension(0));
  EXPECT_FALSE(account_is_disabled(0));
  EXPECT_FALSE(is_extension(999));
  // Only the exact word disables.
  users.set(hunt, str("disabled"), str("TRUE"), false, false);
  EXPECT_EQ(find_account(d, str("300")), hunt);
}

TEST_F(Lookup, Addresses) {
  const int32_t d = add_domain({"pbx.example.com"});
  const int32_t def = add_domain({"default.example.com", "localhost"});
  const int32_t ext = add_account(d, "extensions", {"41"});
  const int32_t other = add_account(def, "extensions", {"41", "carol"});
  struct row {
    const char* address;
    int32_t account;
  };
  const row rows[] = {
      {"41@pbx.example.com", ext},
      {"41@PBX.Example.COM", ext},
      {"41@nowhere.example.com", other},  // unknown domain: default domain
      {"Carol@default.example.com", other},
      {"41", 0},  // no "@": domain 0
      {"@pbx.example.com", 0},
      {"", 0},
      {"41@", 0},
      {"41@@pbx.example.com", ext},  // runs of "@" count as one separator
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.address);
    EXPECT_EQ(find_account_by_address(str(r.address)), r.account);
  }
  EXPECT_EQ(find_account_alias_by_address(str("41@pbx.example.com")).first, ext);
  EXPECT_EQ(find_account_alias_by_address(str("Carol@default.example.com")),
            account_alias_ids(0, 0));
}

TEST_F(Lookup, DefaultDomainOfAddress) {
  EXPECT_EQ(default_domain_of_address(str("41")), str());
  const int32_t d = add_domain({"only.example.com"});
  EXPECT_EQ(default_domain_of_address(str("41@given.example.com")), str("given.example.com"));
  EXPECT_EQ(default_domain_of_address(str("41")), str("only.example.com"));
  add_domain_alias(d, "second.example.com");
  EXPECT_EQ(default_domain_of_address(str("41")), str());
  EXPECT_EQ(default_domain_of_address(str("41@x")), str("x"));
}

TEST_F(Lookup, AccountSipUri) {
  const int32_t d = add_domain({"pbx.example.com"});
  EXPECT_EQ(get_account_sip_uri(d, str("41")), str("<sip:41@pbx.example.com>"));
  // The user part is escaped: a blank or "@" cannot change where the URI points.
  const std::string odd = to_std(get_account_sip_uri(d, str("a b@c")));
  EXPECT_EQ(odd.rfind("<sip:a%20b%40c@pbx.example.com>", 0), 0u) << odd;
}

TEST_F(Lookup, DomainNameSyntax) {
  struct row {
    const char* name;
    bool valid;
  };
  const row rows[] = {
      {"example.com", true},   {"a", true},          {"1.2.3.4", true},
      {"a--b.com", true},      {"example.com.", true}, {"x-1.y", true},
      {"", false},             {".example.com", false}, {"-a.com", false},
      {"a..com", false},       {"a-.com", false},     {"a.-com", false},
      {"a-", false},           {"Example.com", false}, {"a_b.com", false},
      {"a b", false},          {"caf\xc3\xa9.com", false}, {"a/b", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(is_valid_domain_name(str(r.name)), r.valid);
  }
}

TEST_F(Lookup, AccountNameSyntax) {
  struct row {
    const char* name;
    bool valid;
  };
  const row rows[] = {
      {"alice", true},      {"100", true},      {"+4930123", true},  {"+", true},
      {"a.b-c_d+e", true},  {"", false},        {"+49 30", false},   {"+49a", false},
      {"Alice", false},     {"a b", false},     {"a@b", false},      {"\xc3\xa9", false},
      {"++1", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(is_valid_account_name(str(r.name)), r.valid);
  }
}

TEST_F(Lookup, NameChars) {
  const std::string allowed =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_+./&";
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(is_name_char(static_cast<unsigned char>(c)),
              c != 0 && allowed.find(static_cast<char>(c)) != std::string::npos);
  }
}

// Garbage from the network: any bytes as names and addresses give an answer,
// never a crash.
TEST_F(Lookup, GarbageInput) {
  const int32_t d = add_domain({"g.example.com", "localhost"});
  add_account(d, "extensions", {"1"});
  uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int n = static_cast<int>(seed % 24);
    for (int i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      const char pick[] = {'@', '1', 'g', '.', 'A', '\0', '\r', '\n', static_cast<char>(0xff)};
      bytes.push_back(pick[(seed >> 16) % sizeof pick]);
    }
    seed = seed * 1103515245u + 12345u;
    const str text = from_std(bytes);
    find_domain(text);
    find_account_by_address(text);
    find_account_alias_by_address(text);
    find_account_alias_any_domain(text);
    default_domain_of_address(text);
    get_account_sip_uri(d, text);
    is_valid_domain_name(text);
    is_valid_account_name(text);
  }
  EXPECT_EQ(find_account_by_address(str("1@g.example.com")), find_account(d, str("1")));
}

}  // namespace
