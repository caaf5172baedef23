#include "pbx/trunks/trunk_record.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "db/schema/names.h"
#include "tests/pbx/soap/control_tables.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/payload_fields.h"
#include "tests/support/test_util.h"
#include "web/web_session_standin.h"

namespace {

using form_map = std::map<str, str>;

form_map form(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  form_map out;
  for (const auto& [k, v] : pairs) out[str(k)] = str(v);
  return out;
}

class trunk_record : public control_tables {
 protected:
  void SetUp() override {
    control_tables::SetUp();
    for (table* t : {&dial_plan, &dial_plan_entry}) {
      plan_persist.push_back(t->persist);
      t->set_persist(false);
      t->clear();
    }
    one = add_row(domains, {{"name", "one.example"}});
    two = add_row(domains, {{"name", "two.example"}});
    session.set(str("domain"), str::str_int(one));
  }
  void TearDown() override {
    dial_plan.clear();
    dial_plan_entry.clear();
    dial_plan.set_persist(plan_persist[0]);
    dial_plan_entry.set_persist(plan_persist[1]);
    control_tables::TearDown();
  }

  // The new row id, or 0 when nothing was made.
  int32_t create(form_map f) {
    f.erase(str("trunk"));
    const int32_t before = trunks.row_count();
    save_trunk(session, f);
    if (trunks.row_count() == before) return 0;
    return f[str("trunk")].to_int();
  }
  std::string var(const char* name) const { return raw_text(session.get(str(name))); }

  web_session session;
  int32_t one = 0, two = 0;
  std::vector<bool> plan_persist;
};

TEST_F(trunk_record, NamesTable) {
  struct Case {
    const char* name;
    const char* given;
    bool accepted;
    std::string stored_or_refused;  // the stored name, or the "tname" variable
  } cases[] = {
      {"blanks, tabs and line ends around are trimmed", " \tMain Line\r\n", true, "Main Line"},
      {"every allowed sign", "a-Z_0+./&", true, "a-Z_0+./&"},
      {"empty", "", false, ""},
      {"only blanks", "  \t", false, ""},
      {"byte above 127", "Caf\xc3\xa9", false, "Caf\xc3\xa9"},
      {"a sign not allowed", "a;b", false, "a;b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trunks.clear();
    session.variables.clear();
    session.set(str("domain"), str::str_int(one));
    const int32_t id = create(form({{"name", c.given}}));
    if (c.accepted) {
      ASSERT_GT(id, 0);
      EXPECT_EQ(cell(trunks, id, "name"), c.stored_or_refused);
      EXPECT_EQ(var("dom_name"), "");
    } else {
      EXPECT_EQ(id, 0);
      EXPECT_EQ(trunks.row_count(), 0);
      EXPECT_EQ(var("dom_name"), "true");
      EXPECT_EQ(var("tname"), c.stored_or_refused);
    }
  }
}

TEST_F(trunk_record, DuplicateNamesInOneDomainAreRefused) {
  log_capture log;
  log_levels levels({log_cat_trunk}, 9);
  const int32_t main = create(form({{"name", "Main"}}));
  const int32_t backup = create(form({{"name", "Backup"}}));
  ASSERT_GT(main, 0);
  ASSERT_GT(backup, 0);

  EXPECT_EQ(create(form({{"name", "Main"}})), 0);
  EXPECT_EQ(var("dom_exists"), "true");
  EXPECT_EQ(var("name"), "Main");
  EXPECT_TRUE(log.has("Trunk Main in domain one.example already exists"));

  // Saving a trunk under its own name is fine; taking another's is not.
  form_map own = form({{"name", "Main"}, {"trunk", std::to_string(main).c_str()}, {"reg_user", "u1"}});
  save_trunk(session, own);
  EXPECT_EQ(var("dom_exists"), "");
  EXPECT_EQ(cell(trunks, main, "reg_user"), "u1");
  form_map rename = form({{"name", "Main"}, {"trunk", std::to_string(backup).c_str()}});
  save_trunk(session, rename);
  EXPECT_EQ(var("dom_exists"), "true");
  EXPECT_EQ(cell(trunks, backup, "name"), "Backup");

  // The same name in another domain is another trunk.
  session.set(str("domain"), str::str_int(two));
  EXPECT_GT(create(form({{"name", "Main"}})), 0);
  EXPECT_EQ(var("dom_exists"), "");
}

TEST_F(trunk_record, CreationFillsTheIdentityAndTheTemplates) {
  const int32_t id = create(form({{"name", "T"}}));
  ASSERT_GT(id, 0);
  EXPECT_EQ(cell(trunks, id, "domain"), std::to_string(one));
  EXPECT_EQ(cell(trunks, id, "hru"), "{request-uri}");
  EXPECT_EQ(cell(trunks, id, "hf"), "{trunk}");
  EXPECT_EQ(cell(trunks, id, "ht"), "{request-uri}");
  EXPECT_EQ(cell(trunks, id, "line").size(), 16u);
  EXPECT_EQ(cell(trunks, id, "uuid").rfind("urn:uuid:", 0), 0u);
  const std::set<std::string> filled = {"name", "domain", "uuid", "line", "hru", "hf", "ht"};
  for (const str& column : trunks.column_names()) {
    if (filled.count(raw_text(column))) continue;
    SCOPED_TRACE(raw_text(column));
    EXPECT_EQ(raw_text(trunks.get(id, column)), "");
  }
  // Every trunk has its own secret.
  const int32_t other = create(form({{"name", "U"}}));
  EXPECT_NE(cell(trunks, other, "line"), cell(trunks, id, "line"));
}

TEST_F(trunk_record, FormKeysAndTheirColumns) {
  const int32_t id = create(form({{"name", "T"},
                                  {"reg_global", "true"},
                                  {"regular_ani_rules", "r"},
                                  {"emergency_ani_rules", "e"},
                                  {"reg_pass", "secret"},
                                  {"hf", "{from}"},
                                  {"cobusy", "486 Busy"},
                                  {"domain", "99"},
                                  {"uuid", "mine"},
                                  {"status", "200 OK"},
                                  {"teams", "true"}}));
  ASSERT_GT(id, 0);
  EXPECT_EQ(cell(trunks, id, "global"), "true");
  EXPECT_EQ(cell(trunks, id, "ani_regular"), "r");
  EXPECT_EQ(cell(trunks, id, "ani_emergency"), "e");
  EXPECT_EQ(cell(trunks, id, "reg_pass"), "secret");
  EXPECT_EQ(cell(trunks, id, "hf"), "{from}");
  EXPECT_EQ(cell(trunks, id, "cobusy"), "486 Busy");
  // Columns the form never writes.
  EXPECT_EQ(cell(trunks, id, "domain"), std::to_string(one));
  EXPECT_NE(cell(trunks, id, "uuid"), "mine");
  EXPECT_EQ(cell(trunks, id, "status"), "");
  EXPECT_EQ(cell(trunks, id, "teams"), "");

  // A present empty password empties it; an absent one keeps it.
  form_map keep = form({{"name", "T"}, {"trunk", std::to_string(id).c_str()}});
  save_trunk(session, keep);
  EXPECT_EQ(cell(trunks, id, "reg_pass"), "secret");
  EXPECT_EQ(cell(trunks, id, "hf"), "{trunk}");  // the templates' defaults also on an update
  form_map clear = form({{"name", "T"}, {"trunk", std::to_string(id).c_str()}, {"reg_pass", ""}});
  save_trunk(session, clear);
  EXPECT_EQ(cell(trunks, id, "reg_pass"), "");
}

TEST_F(trunk_record, UpdatesOfForeignOrMissingRowsWriteNothing) {
  const int32_t mine = create(form({{"name", "Mine"}}));
  session.set(str("domain"), str::str_int(two));
  const int32_t theirs = create(form({{"name", "Theirs"}}));
  session.set(str("domain"), str::str_int(one));
  for (const std::string& target : {std::to_string(theirs), std::string("77"), std::string("0"), std::string("x")}) {
    SCOPED_TRACE(target);
    form_map f = form({{"name", "Renamed"}, {"trunk", target.c_str()}, {"reg_user", "intruder"}});
    save_trunk(session, f);
    EXPECT_EQ(cell(trunks, theirs, "name"), "Theirs");
    EXPECT_EQ(cell(trunks, theirs, "reg_user"), "");
    EXPECT_EQ(cell(trunks, mine, "name"), "Mine");
    EXPECT_EQ(trunks.row_count(), 2);
  }
}

TEST_F(trunk_record, FirstTrunkOfADomainGetsTheDefaultDialPlan) {
  const int32_t first = create(form({{"name", "A"}}));
  ASSERT_EQ(dial_plan.row_count(), 1);
  const int32_t plan = dial_plan.first();
  EXPECT_EQ(cell(dial_plan, plan, "name"), "Default");
  EXPECT_EQ(cell(dial_plan, plan, "domain"), std::to_string(one));
  EXPECT_EQ(cell(domains, one, "default_dialplan"), std::to_string(plan));
  ASSERT_EQ(dial_plan_entry.row_count(), 1);
  const int32_t entry = dial_plan_entry.first();
  EXPECT_EQ(cell(dial_plan_entry, entry, "id"), std::to_string(plan));
  EXPECT_EQ(cell(dial_plan_entry, entry, "preference"), "100");
  EXPECT_EQ(cell(dial_plan_entry, entry, "trunk"), std::to_string(first));
  EXPECT_EQ(cell(dial_plan_entry, entry, "pattern"), "*");

  create(form({{"name", "B"}}));
  EXPECT_EQ(dial_plan.row_count(), 1);
  EXPECT_EQ(dial_plan_entry.row_count(), 1);

  // A domain whose default plan exists (even of no domain) gets none.
  const int32_t shared = add_row(dial_plan, {{"name", "Shared"}});
  domains.set(two, str("default_dialplan"), str::str_int(shared), false, false);
  ensure_default_dial_plan(two, first);
  EXPECT_EQ(dial_plan.row_count(), 2);
  EXPECT_EQ(dial_plan_entry.row_count(), 1);
}

TEST_F(trunk_record, UuidsAreVersionFour) {
  const std::regex form_of_uuid("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string u = raw_text(new_uuid_urn());
    EXPECT_TRUE(std::regex_match(u, form_of_uuid)) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 200u);
  for (int i = 0; i < 50; ++i) {
    const std::string h = raw_text(random_hex16(0x3FFF, 0x8000));
    ASSERT_EQ(h.size(), 4u);
    EXPECT_TRUE(h[0] >= '8' && h[0] <= 'b') << h;
  }
}

}  // namespace
