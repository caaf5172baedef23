// Report rows as HTML and text lines, and the JSON overview of all domains
// checked with python's json module.
#include "db/accounts/domain_lists.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/db/accounts/accounts_tables_fixture.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace {

using accounts_test::accounts_tables;

class DomainLists : public accounts_tables {};

report_rows three_rows() {
  report_rows rows;
  rows[str("b")] = str("<td>second</td>");
  rows[str("a")] = str("<td>first</td>");
  rows[str("c")] = str("<td>third</td>");
  return rows;
}

TEST_F(DomainLists, TableRows) {
  const report_rows rows = three_rows();
  EXPECT_EQ(to_std(html_table_row(rows, true, false)),
            "<tr><td>first</td></tr>\r\n<tr><td>second</td></tr>\r\n<tr><td>third</td></tr>\r\n");
  EXPECT_EQ(to_std(html_table_row(rows, true, true)),
            "<tr><td>1</td><td>first</td></tr>\r\n<tr><td>2</td><td>second</td></tr>\r\n"
            "<tr><td>3</td><td>third</td></tr>\r\n");
  EXPECT_EQ(to_std(html_table_row(rows, false, false)),
            "<td>first</td>\r\n<td>second</td>\r\n<td>third</td>\r\n");
  EXPECT_EQ(to_std(html_table_row_desc(rows, true)),
            "<tr><td>third</td></tr>\r\n<tr><td>second</td></tr>\r\n<tr><td>first</td></tr>\r\n");
  EXPECT_EQ(to_std(html_table_row_desc(rows, false)),
            "<td>third</td>\r\n<td>second</td>\r\n<td>first</td>\r\n");
  EXPECT_EQ(html_table_row(report_rows(), true, true), str());
  EXPECT_EQ(html_table_row_desc(report_rows(), false), str());
}

TEST_F(DomainLists, NumberedTextLines) {
  report_rows rows;
  rows[str("1")] = str("x");
  rows[str("2")] = str("y");
  EXPECT_EQ(to_std(html_table_row(rows, false, true)), "1 x\r\n2 y\r\n");
}

TEST_F(DomainLists, EmptyOverview) { EXPECT_EQ(domains_json(), str("[]")); }

TEST_F(DomainLists, OverviewIsValidJsonWithCounts) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  const int32_t a = add_domain({"a.example.com", "second.example.com"});
  domains.set(a, col_domains_country_code, str("49"), false, false);
  const int32_t b = add_domain({"b\"quote\\.example.com"});
  const int32_t bare = domains.create_row(false);  // no aliases at all
  domains.set(bare, col_domains_name, str("bare"), false, false);
  add_account(a, "extensions", {"100"});
  add_account(a, "extensions", {"101"}, true);  // disabled still counts
  add_account(a, "hunts", {"200"});
  add_account(b, "acds", {"300"});
  auto reg = [](int32_t domain, const char* event) {
    const int32_t id = registrations.create_row(false);
    registrations.set(id, col_registrations_domain, str::str_int(domain), false, false);
    registrations.set(id, col_registrations_event, str(event), false, false);
  };
  reg(a, "");
  reg(a, "");
  reg(a, "message-summary");
  reg(b, "presence");  // subscriptions only: 0 registrations

  const std::string json = to_std(domains_json());
  const std::string script =
      "import sys, json\n"
      "d = json.load(sys.stdin)\n"
      "for e in d:\n"
      "    print(e['id'], e['name'], '|'.join(e['alias']), e['country'], e['extensions'],\n"
      "          e['accounts'], e['registrations'], type(e['id']).__name__)\n";
  int status = -1;
  const std::string out = python_peer::script_output(script, json, "", &status);
  ASSERT_EQ(status, 0) << json;
  const std::string expected =
      std::to_string(a) + " a.example.com a.example.com|second.example.com 49 2 3 2 int\n" +
      std::to_string(b) + " b\"quote\\.example.com b\"quote\\.example.com  0 1 0 int\n" +
      std::to_string(bare) + " bare   0 0 0 int\n";
  EXPECT_EQ(out, expected) << json;
  EXPECT_NE(json.find("\"alias\":[]"), std::string::npos) << json;
  EXPECT_EQ(json.find(' '), std::string::npos) << json;  // compact
}

}  // namespace
