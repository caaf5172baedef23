// The dial plan page: adding a plan by name, the trunks a domain may use,
// the export lines and the escaping for a single-quoted script string.
#include "db/accounts/dial_plan_form.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/db/accounts/accounts_tables_fixture.h"
#include "tests/support/test_util.h"

namespace {

using accounts_test::accounts_tables;

class DialPlanForm : public accounts_tables {
 protected:
  static int32_t add_trunk(const char* name, int32_t domain, bool global, bool disabled) {
    const int32_t id = trunks.create_row(false);
    trunks.set(id, col_trunks_name, str(name), false, false);
    trunks.set(id, col_trunks_domain, str::str_int(domain), false, false);
    if (global) trunks.set(id, col_trunks_global, str("true"), false, false);
    if (disabled) trunks.set(id, col_trunks_dis, str("true"), false, false);
    return id;
  }
  static int32_t add_entry(int32_t plan, const char* preference, const str& trunk,
                           const char* pattern, const char* replacement = "") {
    const int32_t id = dial_plan_entry.create_row(false);
    dial_plan_entry.set(id, col_dial_plan_entry_id, str::str_int(plan), false, false);
    dial_plan_entry.set(id, col_dial_plan_entry_preference, str(preference), false, false);
    dial_plan_entry.set(id, col_dial_plan_entry_trunk, trunk, false, false);
    dial_plan_entry.set(id, col_dial_plan_entry_pattern, str(pattern), false, false);
    dial_plan_entry.set(id, col_dial_plan_entry_replacement, str(replacement), false, false);
    return id;
  }
  static std::map<str, str> form(const char* domain) {
    std::map<str, str> v;
    v[str("domain")] = str(domain);
    v[str("dom_name")] = str("true");  // left over from an earlier try
    return v;
  }
  static std::string var(const std::map<str, str>& v, const char* name) {
    auto it = v.find(str(name));
    return it == v.end() ? "<unset>" : to_std(it->second);
  }
};

TEST_F(DialPlanForm, AddTrimsAndCreates) {
  std::map<str, str> v = form("3");
  v[str("name")] = str("old");
  add_dial_plan_from_form(v, str("  Out & About/2 \t\r\n"));
  EXPECT_EQ(var(v, "dom_name"), "<unset>");
  EXPECT_EQ(var(v, "dom_exists"), "<unset>");
  EXPECT_EQ(var(v, "name"), "<unset>");
  const int32_t id = dial_plan.find(col_dial_plan_name, str("Out & About/2"));
  ASSERT_NE(id, 0);
  EXPECT_EQ(dial_plan.get(id, col_dial_plan_domain), str("3"));
}

TEST_F(DialPlanForm, RefusedNames) {
  const char* names[] = {"   ", "", "a,b", "a:b", "a<b>", "caf\xc3\xa9", "a\tb"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::map<str, str> v = form("3");
    add_dial_plan_from_form(v, str(name));
    EXPECT_EQ(var(v, "dom_name"), "true");
    EXPECT_EQ(var(v, "dom_exists"), "<unset>");
    EXPECT_EQ(v[str("name")], str(name).trim_set(str(" \t\r\n")));
  }
  EXPECT_EQ(dial_plan.size(), 0);
}

TEST_F(DialPlanForm, ExistingNameInTheSameDomainOnly) {
  std::map<str, str> v = form("3");
  add_dial_plan_from_form(v, str("Standard"));
  ASSERT_EQ(dial_plan.size(), 1);
  v = form("3");
  add_dial_plan_from_form(v, str(" Standard "));
  EXPECT_EQ(var(v, "dom_exists"), "true");
  EXPECT_EQ(var(v, "dom_name"), "<unset>");
  EXPECT_EQ(var(v, "name"), "Standard");
  EXPECT_EQ(dial_plan.size(), 1);
  v = form("4");
  add_dial_plan_from_form(v, str("Standard"));
  EXPECT_EQ(var(v, "dom_exists"), "<unset>");
  EXPECT_EQ(dial_plan.size(), 2);
  v = form("3");
  add_dial_plan_from_form(v, str("standard"));  // exact comparison
  EXPECT_EQ(dial_plan.size(), 3);
}

TEST_F(DialPlanForm, ActiveTrunks) {
  const int32_t own = add_trunk("own", 5, false, false);
  add_trunk("own off", 5, false, true);
  add_trunk("other", 6, false, false);
  const int32_t global = add_trunk("global", 6, true, false);
  add_trunk("global off", 7, true, true);
  const int32_t both = add_trunk("own and global", 5, true, false);
  resultset out;
  domain_active_trunks(5, out);
  std::vector<int32_t> ids;
  for (int32_t id : out) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<int32_t>{own, global, both}));
}

TEST_F(DialPlanForm, ExportLines) {
  const int32_t trunk = add_trunk("Carrier;One", 5, false, false);
  add_entry(7, "10", str::str_int(trunk), "9*", "\\1");
  add_entry(7, "10", str("not a number"), "1;2", "x\"y");
  add_entry(7, "2", str(), "911");
  add_entry(8, "1", str(), "other plan");
  const std::string text = to_std(dial_plan_export_text(str("7")));
  EXPECT_EQ(text,
            "2;;;911;;;\\n"
            "10;\"Carrier;One\";;9*;\\\\1;;\\n"
            "10;not a number;;\"1;2\";\"x\"\"y\";;\\n");
  EXPECT_EQ(dial_plan_export_text(str("9")), str());
}

TEST_F(DialPlanForm, ExportMissingTrunkRow) {
  add_entry(7, "1", str(" 42 "), "0");
  EXPECT_EQ(to_std(dial_plan_export_text(str("7"))), "1;;;0;;;\\n");
}

TEST_F(DialPlanForm, EscapeForSingleQuotedScriptString) {
  struct row {
    const char* in;
    const char* out;
  };
  const row rows[] = {
      {"", ""},
      {"plain", "plain"},
      {"it's", "it\\'s"},
      {"a\\b", "a\\\\b"},
      {"one\r\ntwo\n", "one\\ntwo\\n"},
      {"\r", ""},
      {"</script><script>alert(1)</script>", "\\x3c/script>\\x3cscript>alert(1)\\x3c/script>"},
      {"\"double\"", "\"double\""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(to_std(escape_js_single_quoted(str(r.in))), r.out);
  }
}

}  // namespace
