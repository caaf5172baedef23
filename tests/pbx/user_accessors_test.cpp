#include "pbx/user_accessors.h"

#include <gtest/gtest.h>

#include "tests/pbx/accounts_world.h"

namespace call_test {
namespace {

class user_accessors : public accounts_world {};

TEST_F(user_accessors, DomainFallsBackToThePrimaryAliasOnceAndWritesItBack) {
  const int32_t d = named_domain("a.example");
  const int32_t a = ext(d, "41");
  users.set(a, col_users_domain, str(), false, false);
  EXPECT_EQ(user_domain(0), 0);
  EXPECT_EQ(user_domain(a), d);
  EXPECT_EQ(t(users.get(a, col_users_domain)), n(d));
  EXPECT_EQ(user_domain(a), d);

  const int32_t lost = ext(d, "42");
  users.set(lost, col_users_domain, str(), false, false);
  user_alias.set(users.get(lost, col_users_alias).to_int(), col_user_alias_domain, str(), false, false);
  EXPECT_EQ(user_domain(lost), 0);
  EXPECT_TRUE(users.get(lost, col_users_domain).empty()) << "nothing written without a domain";
  EXPECT_EQ(user_domain(9999), 0);
}

TEST_F(user_accessors, NamesAndAddressesUseThePrimaryAliasAndItsOwnDomain) {
  const int32_t d2 = named_domain("two.example");
  const int32_t d5 = named_domain("five.example");
  const int32_t a = ext(d2, "41");
  user_alias.set(users.get(a, col_users_alias).to_int(), col_user_alias_domain, str::str_int(d5), false, false);
  EXPECT_EQ(t(user_name(a)), "41");
  EXPECT_EQ(t(user_address(a)), "41@five.example");
  EXPECT_EQ(t(user_sip_uri(a, 0)), "sip:41@five.example");
  EXPECT_EQ(t(domain_name(d2)), "two.example");

  EXPECT_EQ(t(user_name(9999)), "");
  EXPECT_EQ(t(user_address(9999)), "@");
  EXPECT_EQ(t(domain_name(0)), "");
  EXPECT_EQ(t(domain_name(9999)), "");

  // Another account's alias is taken as given.
  const int32_t other = ext(d2, "77");
  EXPECT_EQ(t(user_sip_uri(a, users.get(other, col_users_alias).to_int())), "sip:77@two.example");
  EXPECT_EQ(t(user_sip_uri(0, 9999)), "sip:");
}

TEST_F(user_accessors, ExtensionDisplayNameFollowsTheFormatWord) {
  struct Case {
    const char* domain_format;
    const char* system_format;
    const char* first;
    const char* last;
    const char* expected;
  } cases[] = {
      {"l_space_f", "", "A", "B", "B A"},
      {"f_comma_l", "", "A", "B", "A, B"},
      {"l_comma_f", "", "A", "B", "B, A"},
      {"", "", "A", "B", "A B"},
      {"other", "", "A", "B", "A B"},
      {"L_SPACE_F", "", "A", "B", "A B"},  // the word is compared exactly
      {"", "l_comma_f", "A", "B", "B, A"},  // the system's word when the domain has none
      {"f_comma_l", "l_comma_f", "A", "B", "A, B"},
      {"l_comma_f", "", "", "B", "B"},
      {"f_comma_l", "", "A", "", "A"},
      {"l_space_f", "", "", "", "41"},  // neither name: the number
  };
  const int32_t d = named_domain("a.example");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.domain_format) + "/" + c.system_format + "/" + c.first + "/" + c.last);
    domains.set(d, col_domains_display_format, str(c.domain_format), false, false);
    setting(reg_nameformat, c.system_format);
    const int32_t a = ext(d, "41", {{"first_name", c.first}, {"display_name", c.last}});
    EXPECT_EQ(t(user_display_name(a)), c.expected);
  }
}

TEST_F(user_accessors, OtherAccountTypesShowTheirTypeTablesCell) {
  const int32_t d = named_domain("a.example");
  const int32_t hunt = ext(d, "500", {}, "hunts");
  const int32_t hunt_row = hunts.create_row(false);
  users.set(hunt, col_users_id, str::str_int(hunt_row), false, false);
  EXPECT_EQ(t(user_display_name(hunt)), "") << "no fallback to the number";
  hunts.set(hunt_row, str("display"), str("Sales"), false, false);
  EXPECT_EQ(t(user_display_name(hunt)), "Sales");

  const int32_t trunk = row(trunks, {{&col_trunks_name, "Carrier"}});
  const int32_t line_row = row(colines, {{&col_colines_trunk, n(trunk)}});
  const int32_t line = ext(d, "co1", {}, "colines");
  users.set(line, col_users_id, str::str_int(line_row), false, false);
  EXPECT_EQ(t(user_display_name(line)), "Carrier");

  EXPECT_EQ(t(user_display_name(ext(d, "x", {}, "unknowntype"))), "");
  EXPECT_EQ(t(user_display_name(9999)), "");
}

TEST_F(user_accessors, NameAddrKeepsTheCurrentTextOnlyWhenTheDomainIsNotCanonical) {
  const int32_t d = named_domain("a.example");
  const int32_t a = ext(d, "41", {{"first_name", "A \"Q\""}, {"display_name", "B"}});
  EXPECT_EQ(t(user_name_addr(a, str())), "\"A \\\"Q\\\" B\" <sip:41@a.example>");
  EXPECT_EQ(t(user_name_addr(a, str("<sip:x@y>"))), "\"A \\\"Q\\\" B\" <sip:41@a.example>");
  domains.set(d, col_domains_canon, str("false"), false, false);
  EXPECT_EQ(t(user_name_addr(a, str("<sip:x@y>"))), "<sip:x@y>");
  EXPECT_EQ(t(user_name_addr(a, str())), "\"A \\\"Q\\\" B\" <sip:41@a.example>");
  const int32_t hunt = ext(d, "500", {}, "hunts");
  EXPECT_EQ(t(user_name_addr(hunt, str())), "<sip:500@a.example>");
}

TEST_F(user_accessors, UriInDomainTakesAddressesAndBuildsNumbers) {
  const int32_t d = named_domain("a.example");
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"0301234", "sip:0301234@a.example"},
      {"41@b.example", "sip:41@b.example"},
      {"sips:41@b.example", "sips:41@b.example"},
      {"41@", "sip:41%40@a.example"},  // no host after the "@": a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uri u = user_uri_in_domain(str(c.text), d);
    EXPECT_EQ(t(u.to_string()), c.expected);
  }
}

}  // namespace
}  // namespace call_test
