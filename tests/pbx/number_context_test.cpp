#include "pbx/number_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pbx/routing_world.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

class number_context : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    d = named_domain("a.example");
  }
  void TearDown() override {
    routing_world::TearDown();
  }
  std::string put(int32_t trunk, const char* address) {
    return raw_text(put_number_into_context(d, trunk, name_addr(str(address))).to_string());
  }
  int32_t d = 0;
};

TEST(fill_chars, CleaningKeepsDigitsAndOneLeadingPlus) {
  const std::pair<const char*, const char*> cases[] = {
      {"+49 (711) 12-34", "+497111234"}, {"(0711) 123-45", "071112345"}, {"12ab", "12ab"},
      {"555-CALL", "555-CALL"},          {"1+2", "1+2"},                 {"++1", "++1"},
      {"...", "..."},                    {"", ""},                       {"0711/12.3", "0711123"},
      {"+", "+"}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(raw_text(strip_fill_chars(str(in), str(". -()/"))), out);
  }
}

TEST_F(number_context, NumbersInTrunkAndTenantContext) {
  domains.set(d, col_domains_outbound_chars, str("9"), false, false);
  ext(d, "40", {{"first_name", "Eve"}});
  int32_t b = ext(d, "41");
  user_alias.set(users.get(b, col_users_alias).to_int(), col_user_alias_text, str("Front desk"), false, false);
  row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_number, "+15551234"}, {&col_adrbook_company, "Acme"}});
  struct row_case {
    const char* name;
    int32_t trunk;
    const char* address;
    const char* expected;
  };
  const row_case cases[] = {
      {"fill characters and tenant context; a text name stays", 0, "\"0711 123\" <sip:(0711)%20123-45@x.example;user=phone>;tag=1",
       "\"0711 123\" <sip:071112345@a.example>"},
      {"outbound prefix dropped; empty name: display form", 0, "<sip:9040@x>", "\"040\" <sip:040@a.example>"},
      {"a trunk without plan or codes leaves a national number", 7, "<sip:0711-12345@x>", "\"071112345\" <sip:071112345@a.example>"},
      {"trunk leaves a global number", 7, "<sip:+15551234@x>", "\"Acme\" <sip:+15551234@a.example>"},
      {"tel URI", 7, "<tel:+1-555-1234>", "\"Acme\" <sip:+15551234@a.example>"},
      {"alias names the account: its display name wins", 0, "\"Caller\" <sip:40@x>", "\"Eve\" <sip:40@a.example>"},
      {"alias text wins over the display name", 0, "\"Caller\" <sip:41@x>", "\"Front desk\" <sip:41@a.example>"},
      {"text name stays", 0, "\"Bob\" <sip:12ab@x>", "\"Bob\" <sip:12ab@a.example>"},
      {"no user part: unchanged copy", 0, "\"Bob\" <sip:x.example;transport=tcp>;tag=5",
       "\"Bob\" <sip:x.example;transport=tcp>;tag=5"},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(put(c.trunk, c.address), c.expected);
  }
}

TEST_F(number_context, EmptyNumberLogsNothing) {
  log_capture log(9);
  system_log.level[log_cat_trunk] = 9;
  put(7, "<sip:x.example>");
  EXPECT_TRUE(log.texts().empty());
  put(7, "<sip:0711@x.example>");
  system_log.level[log_cat_trunk] = 0;
  ASSERT_EQ(log.texts().size(), 1u);
  EXPECT_EQ(log.texts()[0], "Put number 0711 into trunk context");
}

}  // namespace
