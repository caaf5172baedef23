#include "pbx/trunks/trunk_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/schema/names.h"
#include "foundation/run_mutexes.h"
#include "tests/pbx/soap/control_tables.h"
#include "tests/support/payload_fields.h"
#include "tests/support/posted_messages.h"
#include "tests/support/soap_fields.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

using namespace trunk_msg;

std::string s(int32_t v) { return std::to_string(v); }

class trunk_setup_test : public control_tables {
 protected:
  void SetUp() override {
    control_tables::SetUp();
    posted_down.clear();
  }
  void TearDown() override {
    posted_down.clear();
    control_tables::TearDown();
  }

  static soap_fields setup_of(int32_t id) {
    posted_down.clear();
    setup_trunk(id);
    EXPECT_EQ(posted_down.size(), 1u);
    return posted_down.empty() ? soap_fields() : read_soap(posted_down.back());
  }
  static std::string one(const soap_fields& m, int32_t tag) {
    const std::vector<std::string> v = m.all(tag);
    EXPECT_EQ(v.size(), 1u) << "tag " << tag;
    return v.empty() ? std::string() : v[0];
  }
};

TEST_F(trunk_setup_test, CodesAndAccountTable) {
  const int32_t d = add_row(domains, {{"country_code", "49"}, {"area_code", "030"}});
  ASSERT_EQ(d, 1);
  struct Case {
    const char* name;
    std::initializer_list<std::pair<const char*, const char*>> cells;
    std::string account, country, area;
  } cases[] = {
      {"no own country: both codes of the domain, over the trunk's area",
       {{"area_code", "089"}}, "", "49", "30"},
      {"own codes, one leading 0 removed", {{"country_code", "1"}, {"area_code", "0212"}}, "", "1", "212"},
      {"only one 0 is removed", {{"country_code", "1"}, {"area_code", "00212"}}, "", "1", "0212"},
      {"own country without area", {{"country_code", "44"}}, "", "44", ""},
      {"gateway sends no account", {{"type", "gateway"}, {"reg_account", "acc"}}, "", "49", "30"},
      {"register sends it", {{"type", "register"}, {"reg_account", "acc"}}, "acc", "49", "30"},
      {"options sends it", {{"type", "options"}, {"reg_account", "acc"}}, "acc", "49", "30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trunks.clear();
    const int32_t id = add_row(trunks, {{"domain", "1"}, {"name", "T"}});
    for (const auto& [column, value] : c.cells) trunks.set(id, str(column), str(value), false, false);
    const soap_fields m = setup_of(id);
    EXPECT_EQ(m.kind, kind_setup_trunk);
    EXPECT_EQ(one(m, tag_domain_id), "1");
    EXPECT_EQ(one(m, tag_name), s(id));
    EXPECT_EQ(one(m, tag_trunk_name), "T");
    EXPECT_EQ(one(m, tag_account), c.account);
    EXPECT_EQ(one(m, tag_country_code), c.country);
    EXPECT_EQ(one(m, tag_area_code), c.area);
  }
}

TEST_F(trunk_setup_test, NamesOfTheDomainAndTheTrunk) {
  add_row(domains, {});
  add_row(domains, {});
  add_row(domain_alias, {{"domain", "1"}, {"name", "a.example.com"}});
  add_row(domain_alias, {{"domain", "2"}, {"name", "other.example.com"}});
  add_row(domain_alias, {{"domain", "1"}, {"name", "b.example.com"}});
  const int32_t seven = add_row(trunks, {{"domain", "1"}, {"name", "seven"}});
  const int32_t eight = add_row(trunks, {{"domain", "1"}, {"name", "eight"}});
  const int32_t away = add_row(trunks, {{"domain", "2"}, {"name", "away"}});
  add_row(user_alias, {{"domain", "1"}, {"name", "alice"}});
  add_row(user_alias, {{"domain", "1"}, {"name", "100"}});
  add_row(user_alias, {{"domain", "1"}, {"name", "+4930123"}, {"trunk", s(seven).c_str()}});
  add_row(user_alias, {{"domain", "1"}, {"name", "+4930999"}});  // bound to no trunk
  add_row(user_alias, {{"domain", "1"}, {"name", "100"}, {"trunk", s(eight).c_str()}});  // same name twice
  add_row(user_alias, {{"domain", "2"}, {"name", "200"}});
  struct Case {
    int32_t trunk;
    std::string domains, aliases;
  } cases[] = {
      {seven, "a.example.com b.example.com", "+4930123 100 alice"},
      {eight, "a.example.com b.example.com", "100 alice"},
      {away, "other.example.com", "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trunk);
    const soap_fields m = setup_of(c.trunk);
    EXPECT_EQ(one(m, tag_domain_aliases), c.domains);
    EXPECT_EQ(one(m, tag_trunk_aliases), c.aliases);
  }
  EXPECT_EQ(raw_text(domain_names_list(3)), "");
}

TEST_F(trunk_setup_test, EmptyOptionalCellsAreLeftOut) {
  const int32_t id = add_row(trunks, {{"type", "register"}, {"reg_account", "a"}, {"dir", "in"},
                                      {"sip_port", "5080x"}, {"uuid", "u"}});
  const soap_fields m = setup_of(id);
  EXPECT_EQ(m.all(tag_dir), std::vector<std::string>{"in"});
  for (int32_t absent : {tag_disabled, tag_require, tag_other_headers, tag_aadr, tag_cid_update}) {
    SCOPED_TRACE(absent);
    EXPECT_TRUE(m.all(absent).empty());
  }
  EXPECT_EQ(one(m, tag_sip_port), "5080");
  EXPECT_EQ(one(m, tag_uuid), "u");
  EXPECT_EQ(one(m, tag_display), "");  // always sent, also when empty

  trunks.set(id, str("sip_port"), str("none"), false, false);
  EXPECT_EQ(one(setup_of(id), tag_sip_port), "0");
}

// The line secret travels with every hand-over and never changes once made;
// a row without one (made by another writer) gets one on its first.
TEST_F(trunk_setup_test, LineSecretIsMadeOnceAndSent) {
  const int32_t with = add_row(trunks, {{"line", "kept0secret0line"}});
  EXPECT_EQ(one(setup_of(with), tag_line), "kept0secret0line");

  const int32_t without = add_row(trunks, {{"name", "old"}});
  const std::string first = one(setup_of(without), tag_line);
  EXPECT_EQ(first.size(), 16u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_EQ(cell(trunks, without, "line"), first);
  EXPECT_EQ(one(setup_of(without), tag_line), first);

  const int32_t another = add_row(trunks, {{"name", "other"}});
  EXPECT_NE(one(setup_of(another), tag_line), first);
}

TEST_F(trunk_setup_test, MissingRowPostsNothing) {
  setup_trunk(0);
  setup_trunk(42);
  EXPECT_TRUE(posted_down.empty());
}

TEST_F(trunk_setup_test, ChangeHookSetsUpOrDeletes) {
  const int32_t id = add_row(trunks, {{"name", "T"}});
  trunk_table_changed(str("trunks"), id);
  ASSERT_EQ(posted_down.size(), 1u);
  EXPECT_EQ(read_soap(posted_down[0]).kind, kind_setup_trunk);

  trunks.delete_row(id);
  posted_down.clear();
  trunk_table_changed(str("trunks"), id);
  ASSERT_EQ(posted_down.size(), 1u);
  const soap_fields m = read_soap(posted_down[0]);
  EXPECT_EQ(m.kind, kind_delete_trunk);
  EXPECT_EQ(m.fields, (soap_field_list{{tag_name, s(id)}}));
}

TEST_F(trunk_setup_test, RefreshPostsEveryTrunkOfTheDomainOnly) {
  const int32_t a = add_row(trunks, {{"domain", "3"}});
  add_row(trunks, {{"domain", "4"}});
  const int32_t b = add_row(trunks, {{"domain", "3"}, {"dis", "true"}});  // disabled ones too
  refresh_domain_trunks(3);
  ASSERT_EQ(posted_down.size(), 2u);
  EXPECT_EQ(read_soap(posted_down[0]).all(tag_name), std::vector<std::string>{s(a)});
  EXPECT_EQ(read_soap(posted_down[1]).all(tag_name), std::vector<std::string>{s(b)});
}

TEST_F(trunk_setup_test, StartClearsTheStatusAndInstallsTheHook) {
  const int32_t a = add_row(trunks, {{"status", "200 OK"}, {"minor", "900 s"}, {"staadr", "1.2.3.4"}});
  const int32_t b = add_row(trunks, {{"name", "B"}});
  ctrl_run_mutex.unlock("control_tables", 2);  // init_trunks takes it itself
  init_trunks();
  ctrl_run_mutex.lock("control_tables", 3);
  ASSERT_EQ(posted_down.size(), 2u);
  EXPECT_EQ(read_soap(posted_down[0]).all(tag_name), std::vector<std::string>{s(a)});
  EXPECT_EQ(read_soap(posted_down[1]).all(tag_name), std::vector<std::string>{s(b)});
  for (const char* column : {"status", "minor", "staadr"}) EXPECT_EQ(cell(trunks, a, column), "");
  EXPECT_EQ(trunks.on_change, &trunk_table_changed);
}

// With the rows on disk, as in the program: after init_trunks every save
// of a trunk row with notice hands it over once, and a deleted row posts
// one delete message.
TEST_F(trunk_setup_test, SavedAndDeletedRowsAreHandedOverThroughTheHook) {
  temp_dir dir;
  ASSERT_TRUE(dir.create("trunk_setup_"));
  ASSERT_TRUE(dir.enter());
  ASSERT_EQ(mkdir("trunks", 0700), 0);
  const str saved_name = trunks.name;
  trunks.name = str("trunks");
  trunks.set_persist(true);
  const int32_t id = trunks.create_row(false);
  trunks.set(id, str("name"), str("T"), false, true);
  ctrl_run_mutex.unlock("control_tables", 4);
  init_trunks();
  ctrl_run_mutex.lock("control_tables", 5);
  ASSERT_EQ(posted_down.size(), 1u);
  posted_down.clear();

  trunks.set(id, str("reg_user"), str("u"), false, true);
  trunks.set(id, str("reg_pass"), str("p"), false, true);
  trunks.save_row(id, true);
  ASSERT_EQ(posted_down.size(), 1u);
  EXPECT_EQ(one(read_soap(posted_down[0]), tag_user_name), "u");

  posted_down.clear();
  trunks.delete_row(id);  // saves with notice itself
  ASSERT_EQ(posted_down.size(), 1u);
  EXPECT_EQ(read_soap(posted_down[0]).kind, kind_delete_trunk);
  trunks.set_on_change(nullptr);
  trunks.set_persist(false);
  trunks.clear();
  trunks.name = saved_name;
  dir.remove();
}

}  // namespace
