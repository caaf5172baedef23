// Replacing a domain's names: answer words, nothing written on a refusal,
// lower case, the primary name, and what the lookups see afterwards.
#include "db/accounts/domain_aliases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/accounts/lookup.h"
#include "system/acme_standin.h"
#include "tests/db/accounts/accounts_tables_fixture.h"
#include "tests/support/test_util.h"

namespace {

using accounts_test::accounts_tables;

class DomainAliases : public accounts_tables {
 protected:
  // The alias names of the domain in row order.
  static std::vector<std::string> names_of(int32_t domain_id) {
    std::vector<std::string> out;
    for (int32_t id : domain_alias.select(col_domain_alias_domain, str::str_int(domain_id)))
      out.push_back(to_std(domain_alias.get(id, col_domain_alias_name)));
    return out;
  }
  static std::vector<str> list(std::initializer_list<const char*> names) {
    std::vector<str> out;
    for (const char* n : names) out.push_back(str(n));
    return out;
  }
};

TEST_F(DomainAliases, ReplaceStoresLowerCaseAndPrimaryName) {
  const int32_t d = add_domain({"a.example.com", "old.example.com"});
  const int32_t before = domain_acme_requests;
  EXPECT_EQ(set_domain_aliases(d, list({"New.Example.COM", "A.example.com"})), str("ok"));
  EXPECT_EQ(names_of(d), (std::vector<std::string>{"new.example.com", "a.example.com"}));
  EXPECT_EQ(domains.get(d, col_domains_name), str("new.example.com"));
  EXPECT_EQ(find_domain(str("NEW.example.com")), d);
  EXPECT_EQ(find_domain(str("old.example.com")), 0);
  EXPECT_EQ(domain_acme_requests, before + 1);
}

TEST_F(DomainAliases, SameNamesInAnotherOrderChangeOnlyThePrimary) {
  const int32_t d = add_domain({"a.example.com", "b.example.com"});
  EXPECT_EQ(set_domain_aliases(d, list({"b.example.com", "a.example.com"})), str("ok"));
  EXPECT_EQ(names_of(d), (std::vector<std::string>{"b.example.com", "a.example.com"}));
  EXPECT_EQ(domains.get(d, col_domains_name), str("b.example.com"));
  EXPECT_EQ(find_domain(str("a.example.com")), d);
}

TEST_F(DomainAliases, RefusalsWriteNothing) {
  const int32_t d = add_domain({"a.example.com"});
  const int32_t other = add_domain({"other.example.com", "shared.example.com"});
  struct row {
    const char* what;
    std::vector<str> names;
    const char* answer;
  };
  const row rows[] = {
      {"empty list", {}, "empty"},
      {"held by another domain", list({"x.example.com", "SHARED.example.com"}), "invalid"},
      {"bad syntax", list({"x.example.com", "bad..name"}), "invalid"},
      {"blank", list({"with blank.com"}), "invalid"},
      {"empty name", list({""}), "invalid"},
      {"leading hyphen", list({"-x.com"}), "invalid"},
  };
  const int32_t requests = domain_acme_requests;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(set_domain_aliases(d, r.names), str(r.answer));
    EXPECT_EQ(names_of(d), std::vector<std::string>{"a.example.com"});
    EXPECT_EQ(names_of(other), (std::vector<std::string>{"other.example.com", "shared.example.com"}));
    EXPECT_EQ(domains.get(d, col_domains_name), str("a.example.com"));
  }
  EXPECT_EQ(domain_acme_requests, requests);
}

TEST_F(DomainAliases, DroppingLocalhostEndsTheFallback) {
  const int32_t d = add_domain({"a.example.com", "localhost"});
  EXPECT_EQ(find_domain(str("unknown.example.com")), d);
  EXPECT_EQ(set_domain_aliases(d, list({"a.example.com"})), str("ok"));
  EXPECT_EQ(find_domain(str("unknown.example.com")), 0);
  EXPECT_EQ(find_domain(str("a.example.com")), d);
}

TEST_F(DomainAliases, RepeatedNameGivesOneRow) {
  const int32_t d = add_domain({"a.example.com"});
  EXPECT_EQ(set_domain_aliases(d, list({"b.example.com", "B.example.com", "b.example.com"})),
            str("ok"));
  EXPECT_EQ(names_of(d), std::vector<std::string>{"b.example.com"});
}

TEST_F(DomainAliases, Availability) {
  const int32_t d = add_domain({"a.example.com"});
  const int32_t other = add_domain({"b.example.com"});
  EXPECT_TRUE(domain_alias_available(d, str("a.example.com")));
  EXPECT_TRUE(domain_alias_available(d, str("free.example.com")));
  EXPECT_FALSE(domain_alias_available(d, str("b.example.com")));
  EXPECT_TRUE(domain_alias_available(other, str("b.example.com")));
  // Compared exactly as given: the caller lower-cases.
  EXPECT_TRUE(domain_alias_available(d, str("B.example.com")));
}

}  // namespace
