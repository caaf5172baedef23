#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db/accounts/domain_create.h"
#include "db/accounts/lookup.h"
#include "db/accounts/star_codes.h"
#include "tests/db/accounts/account_write_fixture.h"

namespace {

using account_write_test::account_tables;
using account_write_test::list;

bool all_digits(const str& text) {
  for (int32_t i = 0; i < text.length(); ++i)
    if (text.at(i) < '0' || text.at(i) > '9') return false;
  return true;
}

class star_codes : public account_tables {};
class domain_create : public account_tables {};

TEST_F(star_codes, defaults_are_distinct_and_cover_the_code_ranges) {
  std::set<std::string> codes, columns, expected;
  expected.insert("*00");
  for (int n = 50; n <= 99; ++n)
    if (n != 60) expected.insert("*" + std::to_string(n));
  for (int n = 601; n <= 608; ++n) expected.insert("*" + std::to_string(n));
  for (int i = 0; i < default_star_code_count; ++i) {
    codes.insert(default_star_codes[i].code);
    columns.insert(default_star_codes[i].column);
  }
  EXPECT_EQ(default_star_code_count, 58);
  EXPECT_EQ(columns.size(), 58u);
  EXPECT_EQ(codes, expected);
}

TEST_F(star_codes, written_over_whatever_the_row_held_and_saved_once) {
  static int saves;
  saves = 0;
  store_on_disk(domains, "domains");
  domains.set_on_change([](const str&, int32_t) { ++saves; });
  const int32_t id = domains.create_row(false);
  domains.set(id, "code_dnde", "*1", false, false);
  set_default_star_codes(id);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(domains.get(id, "code_dnde"), str("*78"));
  EXPECT_EQ(domains.get(id, "code_c3"), str("*608"));
  EXPECT_EQ(domains.get(id, "record_start"), str("*93"));
  EXPECT_TRUE(domains.get(id, "code_mixin").empty());
  EXPECT_TRUE(domains.get(id, "code_page").empty());
  for (int i = 0; i < default_star_code_count; ++i)
    EXPECT_EQ(domains.get(id, default_star_codes[i].column), str(default_star_codes[i].code))
        << default_star_codes[i].column;
}

TEST_F(domain_create, refused_lists_write_nothing) {
  ASSERT_EQ(create_domain(list({"taken.example"})), str("ok"));
  const auto before = snapshot();
  struct refusal {
    std::vector<str> names;
    const char* answer;
  };
  const std::vector<refusal> cases = {
      {{}, "empty"},
      {list({""}), "name"},
      {list({"good.example", "bad_name.example"}), "name"},
      {list({"bad name", "good.example"}), "name"},
      {list({".lead.example"}), "name"},
      {list({"-lead.example"}), "name"},
      {list({"trail-"}), "name"},
      {list({"a..b"}), "name"},
      {list({"a-.b"}), "name"},
      {list({"a.-b"}), "name"},
      {{str("caf\xc3\xa9.example")}, "name"},
      {{str("nul\0byte", 8)}, "name"},
      {list({"x.example\r\n"}), "name"},
      {list({"new.example", "TAKEN.example"}), "exists"},
      {list({"Taken.Example"}), "exists"},
      // The syntax of every name is checked before any name is looked up.
      {list({"taken.example", "bad/name"}), "name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.empty() ? std::string("(none)") : std::string(c.names[0].data(), static_cast<size_t>(c.names[0].length())));
    EXPECT_EQ(create_domain(c.names), str(c.answer));
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(domain_create, names_defaults_and_star_codes) {
  ASSERT_EQ(create_domain(list({"PBX.Example.COM", "Second.example", "sales--x.example."})),
            str("ok"));
  const int32_t id = find_domain_by_alias("pbx.example.com");
  ASSERT_NE(id, 0);
  EXPECT_EQ(find_domain("SECOND.EXAMPLE"), id);
  EXPECT_EQ(find_domain("sales--x.example."), id);
  EXPECT_EQ(domain_alias.size(), 3);
  EXPECT_EQ(domains.size(), 1);
  // Aliases are written in list order.
  int32_t alias = domain_alias.first();
  for (const char* name : {"pbx.example.com", "second.example", "sales--x.example."}) {
    ASSERT_NE(alias, 0);
    EXPECT_EQ(domain_alias.get(alias, "name"), str(name));
    EXPECT_EQ(domain_alias.get(alias, "domain"), str::str_int(id));
    alias = domain_alias.next(alias);
  }
  EXPECT_EQ(domains.get(id, "name"), str("pbx.example.com"));
  EXPECT_EQ(domains.get(id, "prov_user"), str("admin"));
  EXPECT_EQ(domains.get(id, "cfn_timeout"), str("10"));
  EXPECT_EQ(domains.get(id, "mb_timeout"), str("30"));
  EXPECT_EQ(domains.get(id, "mb_pinsize"), str("4"));
  EXPECT_EQ(domains.get(id, "mb_prefix"), str("8"));
  EXPECT_EQ(domains.get(id, "mb_size"), str("20"));
  EXPECT_EQ(domains.get(id, "orbits"), str("*"));
  EXPECT_EQ(domains.get(id, "code_dnde"), str("*78"));
  EXPECT_EQ(domains.get(id, "code_c3"), str("*608"));
  EXPECT_TRUE(domains.get(id, "code_mixin").empty());

  const str pass = domains.get(id, "prov_pass");
  const str pin = domains.get(id, "prov_pin");
  ASSERT_EQ(pass.length(), 18);
  EXPECT_EQ(pass.left(2), str("a:"));
  ASSERT_EQ(pin.length(), 12);
  EXPECT_EQ(pin.left(2), str("a:"));
  EXPECT_TRUE(all_digits(pin.substr_from(2)));
}

TEST_F(domain_create, credentials_are_new_for_every_domain) {
  std::set<std::string> passwords, pins;
  auto text = [](const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); };
  for (int i = 0; i < 20; ++i) {
    const str name = str::format("d%d.example", fmt_int(i));
    ASSERT_EQ(create_domain({name}), str("ok"));
    const int32_t id = find_domain_by_alias(name);
    passwords.insert(text(domains.get(id, "prov_pass")));
    pins.insert(text(domains.get(id, "prov_pin")));
  }
  EXPECT_EQ(passwords.size(), 20u);
  EXPECT_EQ(pins.size(), 20u);
}

TEST_F(domain_create, localhost_domain_does_not_make_a_new_name_exist) {
  ASSERT_EQ(create_domain(list({"localhost"})), str("ok"));
  EXPECT_EQ(create_domain(list({"other.example"})), str("ok"));
  EXPECT_NE(find_domain_by_alias("other.example"), find_domain_by_alias("localhost"));
}

TEST_F(domain_create, a_name_given_twice_gives_one_alias) {
  ASSERT_EQ(create_domain(list({"twice.example", "TWICE.example"})), str("ok"));
  EXPECT_EQ(domain_alias.size(), 1);
}

}  // namespace
