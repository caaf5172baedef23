#include "pbx/trunks/trunk_admin.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pbx/trunks/trunk_variables.h"
#include "tests/pbx/trunks/trunk_world.h"
#include "tests/support/payload_fields.h"

namespace {

using namespace call_test;
using field_map = std::map<str, str>;

field_map fields(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  field_map out;
  for (const auto& [k, v] : pairs) out[str(k)] = str(v);
  return out;
}

class trunk_admin : public trunk_world {
 protected:
  std::string var(const char* name) {
    const str v = session.get(str(name));
    return std::string(v.data(), static_cast<size_t>(v.length()));
  }
  bool has_var(const char* name) const { return session.variables.count(str(name)) != 0; }
};

TEST_F(trunk_admin, CreatesWithEveryListedColumnFromItsField) {
  field_map f = fields({{"name", " Carrier\t"},
                        {"reg_registrar", "  sip:a.example sip:b.example"},
                        {"reg_user", "u1\r\nX-Injected: 1"},
                        {"other_headers", "X-A: 1 X-B: 2"},
                        {"global", "true"},
                        {"use_epid", "true"},
                        {"status", "forged"}});
  const int32_t id = save_trunk_fields(session, f);
  ASSERT_GT(id, 0);
  EXPECT_EQ(raw_text(f[str("trunk")]), n(id));
  EXPECT_EQ(cell(trunks, id, col_trunks_name), "Carrier");
  EXPECT_EQ(cell(trunks, id, col_trunks_domain), n(d));
  EXPECT_EQ(cell(trunks, id, col_trunks_reg_registrar), "sip:a.example");
  EXPECT_EQ(cell(trunks, id, col_trunks_reg_user), "u1");
  EXPECT_EQ(cell(trunks, id, col_trunks_other_headers), "X-A: 1 X-B: 2");
  EXPECT_EQ(cell(trunks, id, col_trunks_global), "true");
  // Not administered here: left empty, whatever the request carried.
  EXPECT_EQ(cell(trunks, id, col_trunks_use_epid), "");
  EXPECT_EQ(cell(trunks, id, col_trunks_status), "");
  // No defaults: the header templates stay empty.
  EXPECT_EQ(cell(trunks, id, col_trunks_hru), "");
  // A created trunk has its uuid and its own line secret, and the domain
  // got its default dial plan routing to it.
  EXPECT_EQ(cell(trunks, id, col_trunks_uuid).rfind("urn:uuid:", 0), 0u);
  EXPECT_EQ(cell(trunks, id, col_trunks_line).size(), 16u);
  EXPECT_EQ(dial_plan_entry.select(col_dial_plan_entry_trunk, str::str_int(id)).size(), 1);
  EXPECT_FALSE(has_var("name"));
}

TEST_F(trunk_admin, NamesTable) {
  struct Case {
    const char* name;
    const char* given;
    bool accepted;
    const char* flag;  // the session variable set on refusal
    const char* shown;  // the refused name as "name" holds it
  } cases[] = {
      {"every allowed sign", "a-Z_0+./& x", true, nullptr, nullptr},
      {"a hash", "a#b", false, "dom_name", "a#b"},
      {"only blanks", "   ", false, "dom_name", ""},
      {"byte above 127", "Caf\xc3\xa9", false, "dom_name", "Caf\xc3\xa9"},
      {"taken in the domain", "Taken", false, "dom_exists", "Taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trunks.clear();
    session.variables.clear();
    session.set(str("domain"), str::str_int(d));
    trunk("Taken", d);
    field_map f = fields({{"name", c.given}});
    const int32_t id = save_trunk_fields(session, f);
    EXPECT_EQ(id > 0, c.accepted);
    EXPECT_EQ(trunks.row_count(), c.accepted ? 2 : 1);
    if (c.flag) {
      EXPECT_EQ(var(c.flag), "true");
      EXPECT_EQ(var("name"), c.shown);
    }
  }
  // The same name in another domain is free.
  session.set(str("domain"), str::str_int(named_domain("b.example")));
  field_map f = fields({{"name", "Taken"}});
  EXPECT_GT(save_trunk_fields(session, f), 0);
}

TEST_F(trunk_admin, RewritesByIdOnlyAnExistingRow) {
  const int32_t t = trunk("Carrier", d);
  // Its own unchanged name is allowed; a missing reg_pass clears the password.
  field_map f = fields({{"name", "Carrier"}, {"trunk", n(t).c_str()}, {"prefix", "9"}});
  EXPECT_EQ(save_trunk_fields(session, f), t);
  EXPECT_EQ(cell(trunks, t, col_trunks_prefix), "9");
  EXPECT_EQ(cell(trunks, t, col_trunks_reg_pass), "");
  EXPECT_EQ(cell(trunks, t, col_trunks_line), "l1n3s3cr3tl1n3s3");
  EXPECT_EQ(trunks.row_count(), 1);

  // An id without a row, or not a number, saves nothing.
  for (const char* id : {"999", "x", "0", "-3"}) {
    SCOPED_TRACE(id);
    field_map g = fields({{"name", "Fresh"}, {"trunk", id}});
    EXPECT_EQ(save_trunk_fields(session, g), 0);
    EXPECT_EQ(trunks.row_count(), 1);
  }
}

TEST_F(trunk_admin, DeleteTakesCoLinesPlansAndAliases) {
  const int32_t t = trunk("Carrier", d);
  const int32_t other = trunk("Other", d);
  const int32_t line = co_line(t, "701");
  const int32_t routed = row(dial_plan_entry, {{&col_dial_plan_entry_trunk, n(t)}});
  const int32_t kept = row(dial_plan_entry, {{&col_dial_plan_entry_trunk, n(other)}});
  const int32_t did = ext(d, "4930111");
  user_alias.set(user_alias.find(col_user_alias_user, str::str_int(did)), col_user_alias_trunk, str::str_int(t),
                 false, false);
  EXPECT_EQ(delete_trunk(session, t), 1);
  EXPECT_FALSE(trunks.row_exists(t));
  EXPECT_TRUE(trunks.row_exists(other));
  EXPECT_FALSE(colines.row_exists(line));
  EXPECT_FALSE(dial_plan_entry.row_exists(routed));
  EXPECT_TRUE(dial_plan_entry.row_exists(kept));
  EXPECT_FALSE(users.row_exists(did));
  EXPECT_EQ(colines_seen(), std::vector<std::string>{n(t) + "="});

  // A row already gone: what names it is still cleaned up.
  const int32_t stale = row(dial_plan_entry, {{&col_dial_plan_entry_trunk, n(t)}});
  EXPECT_EQ(delete_trunk(session, t), 1);
  EXPECT_FALSE(dial_plan_entry.row_exists(stale));
}

TEST_F(trunk_admin, PageVariablesNeverHoldTheSecrets) {
  const int32_t t = trunk("Carrier", d);
  trunks.set(t, col_trunks_global, str("true"), false, false);
  trunks.set(t, col_trunks_codest, str("700"), false, false);
  session.set(str("keep"), str("me"));
  session.set(str("prefix"), str("old"));
  load_trunk_variables(session, str(n(t).c_str()));
  EXPECT_EQ(var("trunk"), n(t));
  EXPECT_EQ(var("tname"), "Carrier");
  EXPECT_EQ(var("reg_global"), "true");
  EXPECT_EQ(var("reg_registrar"), "sip:carrier.example");
  EXPECT_EQ(var("prefix"), "0");
  EXPECT_EQ(var("codest"), "700");
  EXPECT_EQ(var("keep"), "me");
  EXPECT_EQ(var("domain"), n(d));
  EXPECT_EQ(session.variables.size(), 82u + 2u);
  for (const auto& [name, value] : session.variables) {
    SCOPED_TRACE(raw_text(name));
    EXPECT_EQ(raw_text(value).find("s3cr3t"), std::string::npos);
    EXPECT_EQ(raw_text(value).find("urn:uuid"), std::string::npos);
  }
  EXPECT_FALSE(has_var("reg_pass"));
  EXPECT_FALSE(has_var("line"));

  // An id without a row: the id text stays, every other variable is empty.
  load_trunk_variables(session, str(" 77x"));
  EXPECT_EQ(var("trunk"), " 77x");
  EXPECT_EQ(var("tname"), "");
  EXPECT_EQ(var("codest"), "");
}

}  // namespace
