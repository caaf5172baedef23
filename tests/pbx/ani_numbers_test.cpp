// Number lists and the sources of caller numbers: which entry of a list
// applies to a call, what each placeholder presents and logs, the EPID made
// on first use, and the values a rule's var= reads.
#include "pbx/ani_numbers.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/pbx/ani_world.h"

namespace call_test {
namespace {

class ani_numbers : public ani_world {};

TEST_F(ani_numbers, the_first_entry_that_applies_to_trunk_and_destination_is_presented) {
  set(trunks, trunk, col_trunks_name, "Carrier");
  const int32_t other = row(trunks, {{&col_trunks_name, "Backup"}});
  const int32_t unnamed = row(trunks, {});
  struct list_case {
    const char* list;
    int32_t trunk;
    const char* called;
    const char* number;
  };
  const list_case cases[] = {
      {"+44:0201 +1:0301 0401", 0, "+442071234567", "0201"},
      {"+44:0201 +1:0301 0401", 0, "+15551234567", "0301"},
      {"+44:0201 +1:0301 0401", 0, "+4930123456", "0401"},
      {"+44:0201 +1:0301 0401", 0, "", "0401"},
      {"+44:0201 +1:0301 0401", 0, "sip:+442071234567@carrier.example", "0201"},
      {"+44:0201 +1:0301", 0, "", ""},
      {"cArRiEr:111 222", trunk, "", "111"},
      {"carrier:111 222", other, "", "222"},
      {"Carrier:111 222", 0, "", "222"},
      {":333 444", 0, "", "333"},
      {":333 444", unnamed, "", "333"},
      {":333 444", trunk, "", "444"},
      {"a:b:555 666", trunk, "", "666"},
      {"- 777", 0, "", "777"},
      {"  (030)/12-34  ", 0, "", "0301234"},
      {"(030) 12-34", 0, "", "030"},
      {"+44:- 888", 0, "+4420", "888"},
      {"Bob", 0, "", "bob"},
      {"", 0, "", ""},
      {"   ", 0, "", ""},
  };
  for (const list_case& k : cases) {
    SCOPED_TRACE(std::string(k.list) + " / " + k.called);
    EXPECT_EQ(t(select_ani_from_list(d, k.trunk, str(k.list), str(k.called))), k.number);
  }
}

TEST_F(ani_numbers, each_placeholder_presents_its_number_and_name_and_logs_what_it_found) {
  set(domains, d, col_domains_ani, "0300");
  set(domains, d, col_domains_fani, "0309");
  set(domains, d, col_domains_e911_ani, "0311");
  set(users, e, col_users_ani, "Carrier:999 0341");
  set(users, e, col_users_fani, "0349");
  setting(e, "eani", "0345");
  set(trunks, trunk, col_trunks_remote_party, "+49 30 100");
  set(trunks, trunk, col_trunks_reg_display, "Main line");
  set(trunks, trunk, col_trunks_prefix, "+4930555");
  set(cobjs, c, col_cobjs_ofrom, "\"First\" <sip:+4940777@y.example>");
  row(user_alias, {{&col_user_alias_user, n(e)}, {&col_user_alias_name, "+4930555041"}});
  struct placeholder_case {
    const char* placeholder;
    bool found;
    const char* number;
    const char* display;
    const char* line;  // "" when nothing is logged
  };
  const placeholder_case cases[] = {
      {"from", true, "+49305551234", "Caller", "Placeholder from is +49305551234"},
      {"orig-from", true, "+4940777", "First", "Placeholder orig-from is +4940777"},
      {"ext-ani", true, "999", "Al", "Placeholder ext-ani for user 41 is 999"},
      {"ext-fani", true, "0349", "Al", "Placeholder ext-fani for user 41 is 0349"},
      {"ext-eani", true, "0345", "Al", "Placeholder ext-eani for user 41 is 0345"},
      {"orig-ani", true, "999", "Al", "Placeholder orig-ani is 999"},
      {"dom-ani", true, "0300", "Acme", "Placeholder dom-ani is 0300"},
      {"dom-fani", true, "0309", "Acme", "Placeholder dom-fani is 0309"},
      {"dom-eani", true, "0311", "Acme", "Placeholder dom-eani is 0311"},
      {"trunk-ani", true, "+4930100", "Main line", "Placeholder trunk-ani is +4930100"},
      {"trunk-prefix", true, "+493055541", "Al", "Placeholder trunk-prefix is +493055541"},
      {"ext-number", true, "+4930555041", "Al", ""},
      {"ext-alias", true, "41", "Al", ""},
      {"acd-ani", false, "", "", ""},
      {"ext-epid", false, "", "", ""},
      {"12-34", true, "1234", "", "Placeholder 12-34 is 1234"},
      {"EXT-FANI", true, "ext-fani", "", "Placeholder EXT-FANI is ext-fani"},
      {"", false, "", "", "Placeholder  is "},
  };
  for (const placeholder_case& k : cases) {
    SCOPED_TRACE(k.placeholder);
    log.reset();
    str number("old"), display("old");
    const ani_call call{d, e, trunk, c, str()};
    EXPECT_EQ(resolve_ani_placeholder(call, str(k.placeholder), number, display), k.found);
    EXPECT_EQ(t(number), k.found ? k.number : "old");
    EXPECT_EQ(t(display), k.found ? k.display : "old");
    if (*k.line) EXPECT_EQ(lines(), std::vector<std::string>{k.line});
    else EXPECT_TRUE(lines().empty());
  }
}

TEST_F(ani_numbers, fax_names_fall_back_to_display_names_and_empty_sources_yield_nothing) {
  set(users, e, col_users_fani, "0349");
  set(domains, d, col_domains_fani, "0309");
  str number, display;
  ASSERT_TRUE(resolve_ani_placeholder({d, e, trunk, c, str()}, str("ext-fani"), number, display));
  EXPECT_EQ(t(display), "Al");
  setting(e, "faxname", "Al's fax");
  ASSERT_TRUE(resolve_ani_placeholder({d, e, trunk, c, str()}, str("ext-fani"), number, display));
  EXPECT_EQ(t(display), "Al's fax");
  set(domains, d, col_domains_faxname, "Acme fax");
  ASSERT_TRUE(resolve_ani_placeholder({d, e, trunk, c, str()}, str("dom-fani"), number, display));
  EXPECT_EQ(t(display), "Acme fax");

  // A source that applies but has no number still logs what it found.
  log.reset();
  EXPECT_FALSE(resolve_ani_placeholder({d, e, trunk, c, str()}, str("ext-ani"), number, display));
  EXPECT_EQ(lines(), std::vector<std::string>{"Placeholder ext-ani for user 41 is "});
  // Sources that need a trunk, a call or an originating extension.
  for (const char* p : {"trunk-ani", "trunk-prefix"})
    EXPECT_FALSE(resolve_ani_placeholder({d, e, 0, c, str()}, str(p), number, display)) << p;
  set(legs, primary, col_legs_ext, "");
  log.reset();
  EXPECT_FALSE(resolve_ani_placeholder({d, e, trunk, c, str()}, str("orig-ani"), number, display));
  EXPECT_TRUE(lines().empty());
  // ext-alias ends the search even for no account.
  number = display = str("old");
  EXPECT_TRUE(resolve_ani_placeholder({d, 0, trunk, 0, str()}, str("ext-alias"), number, display));
  EXPECT_EQ(t(number), "");
}

TEST_F(ani_numbers, an_agent_presents_its_acds_number_only_when_it_uses_the_acds_plan) {
  const int32_t acd = account(d, "70", "acds");
  set(users, acd, col_users_ani, "0370");
  set(users, e, col_users_acdani, n(acd));
  const int32_t other = ext(d, "42");
  str number, display;
  EXPECT_FALSE(resolve_ani_placeholder({d, e, trunk, c, str()}, str("acd-ani"), number, display));
  setting(e, "use_acd_dp", "true");
  ASSERT_TRUE(resolve_ani_placeholder({d, e, trunk, c, str()}, str("acd-ani"), number, display));
  EXPECT_EQ(t(number), "0370");
  EXPECT_EQ(lines().back(), "Placeholder acd-ani for user 41 is 0370");
  set(users, e, col_users_acdani, n(other));
  EXPECT_FALSE(resolve_ani_placeholder({d, e, trunk, c, str()}, str("acd-ani"), number, display));
}

TEST_F(ani_numbers, the_epid_is_made_once_on_a_trunk_that_allows_it_and_kept) {
  str number, display;
  EXPECT_FALSE(resolve_ani_placeholder({d, e, trunk, c, str()}, str("ext-epid"), number, display));
  EXPECT_TRUE(t(users.get(e, col_users_epid)).empty());

  set(trunks, trunk, col_trunks_use_epid, "true");
  ASSERT_TRUE(resolve_ani_placeholder({d, e, trunk, c, str()}, str("ext-epid"), number, display));
  const std::string epid = t(users.get(e, col_users_epid));
  ASSERT_EQ(epid.size(), 10u);
  EXPECT_EQ(epid.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(t(number), epid);
  EXPECT_EQ(t(display), "Al");
  EXPECT_TRUE(logged("Generated EPID " + epid + " for user 41"));

  log.reset();
  ASSERT_TRUE(resolve_ani_placeholder({d, e, trunk, c, str()}, str("ext-epid"), number, display));
  EXPECT_EQ(t(number), epid);
  EXPECT_TRUE(lines().empty());

  // A stored EPID is presented cleaned; a new one never repeats a stored one.
  const int32_t f = ext(d, "43");
  set(users, f, col_users_epid, "012-345-6789");
  ASSERT_TRUE(resolve_ani_placeholder({d, f, trunk, c, str()}, str("ext-epid"), number, display));
  EXPECT_EQ(t(number), "0123456789");
  for (int i = 0; i < 20; ++i) {
    const str fresh = generate_epid();
    EXPECT_EQ(users.find(col_users_epid, fresh), 0);
  }
}

TEST_F(ani_numbers, an_account_id_without_a_row_gets_no_epid_and_no_row) {
  set(trunks, trunk, col_trunks_use_epid, "true");
  const int32_t ghost = 9999;
  const int32_t rows = users.row_count();
  str number, display;
  EXPECT_FALSE(resolve_ani_placeholder({d, ghost, trunk, c, str()}, str("ext-epid"), number, display));
  EXPECT_FALSE(users.row_exists(ghost));
  EXPECT_EQ(users.row_count(), rows);
}

TEST_F(ani_numbers, variables_read_the_sources_without_logging_or_making_an_epid) {
  set(users, e, col_users_ani, "0341");
  set(trunks, trunk, col_trunks_use_epid, "true");
  struct variable_case {
    const char* name;
    bool known;
    const char* value;
  };
  const variable_case cases[] = {
      {"from", true, "+49305551234"}, {"ext-ani", true, "0341"},   {"ext-alias", true, "41"},
      {"trunk-ani", true, ""},        {"acd-ani", true, ""},       {"orig-from", false, ""},
      {"orig-ani", false, ""},        {"ext-epid", false, ""},     {"nosuch", false, ""},
  };
  for (const variable_case& k : cases) {
    SCOPED_TRACE(k.name);
    str value("old");
    EXPECT_EQ(ani_variable({d, e, trunk, c, str()}, str(k.name), value), k.known);
    EXPECT_EQ(t(value), k.value);
  }
  EXPECT_TRUE(lines().empty());
  EXPECT_TRUE(t(users.get(e, col_users_epid)).empty());
}

}  // namespace
}  // namespace call_test
