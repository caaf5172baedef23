#include "db/accounts/account_list.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/time_text.h"
#include "tests/db/accounts/accounts_tables_fixture.h"
#include "tests/support/test_util.h"

namespace {

using accounts_test::accounts_tables;

// The documents as python3's json module reads them, each written back
// compactly with ASCII escapes and the member order kept; "ERROR" for one it
// rejects. One interpreter for all of them: it starts slowly.
std::vector<std::string> through_python(const std::vector<std::string>& docs) {
  std::vector<std::string> result(docs.size(), "ERROR");
  char dir[] = "/tmp/account_list_XXXXXX";
  if (!mkdtemp(dir)) return result;
  std::string cmd =
      "python3 -c \"import json,sys\n"
      "for a in sys.argv[1:]:\n"
      "  try: print(json.dumps(json.load(open(a,encoding='utf-8')),separators=(',',':')))\n"
      "  except Exception: print('ERROR')\" 2>/dev/null";
  std::vector<std::string> paths;
  for (size_t i = 0; i < docs.size(); i++) {
    paths.push_back(std::string(dir) + "/doc" + std::to_string(i) + ".json");
    FILE* f = fopen(paths.back().c_str(), "wb");
    if (!f) return result;
    fwrite(docs[i].data(), 1, docs[i].size(), f);
    fclose(f);
    cmd += " " + paths.back();
  }
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  for (const std::string& path : paths) unlink(path.c_str());
  rmdir(dir);
  size_t k = 0, from = 0;
  for (size_t nl = out.find('\n'); nl != std::string::npos && k < docs.size();
       nl = out.find('\n', from)) {
    result[k++] = out.substr(from, nl - from);
    from = nl + 1;
  }
  return result;
}

class AccountList : public accounts_tables {
 protected:
  void SetUp() override {
    accounts_tables::SetUp();
    extensions.clear();
    srvflags.clear();
    extensions.set_persist(false);
    srvflags.set_persist(false);
    for (const char* c : {"ani", "visible", "department", "building", "dial_plan"})
      users.add_column(str(c));
    registrations.add_column(str("tuser"), true);
    for (const char* c : {"pnp_open", "position", "euse", "checked_in", "access_level", "cell_dis",
                          "cell_in", "email_address", "dnd", "cfa", "lastcall", "vm_indicator",
                          "password", "web_pass", "mb_pin", "first_name", "display_name"})
      extensions.add_column(str(c));
    srvflags.add_column(str("state"));
    srvflags.add_column(str("mode"));
    domains.add_column(str("default_dialplan"));
    domains.add_column(str("roomdp0"));
    ctrl_write_registry(reg_ac_dom_admin, str("true"), false);
    ctrl_write_registry(reg_password_policy, str("medium"), false);
  }
  void TearDown() override {
    extensions.clear();
    srvflags.clear();
    ctrl_write_registry(reg_ac_dom_admin, str("true"), false);
    ctrl_write_registry(reg_password_policy, str("medium"), false);
    accounts_tables::TearDown();
  }
  // An account whose first name is its primary alias.
  int32_t account(int32_t domain, const char* type, std::initializer_list<const char*> names) {
    const int32_t id = add_account(domain, type, names);
    const int32_t first = user_alias.select(str("user"), str::str_int(id)).first_id();
    if (first > 0) users.set(id, str("alias"), str::str_int(first), false, false);
    return id;
  }
  void ext(int32_t account, const char* column, const str& value) {
    extensions.set(users.get(account, str("id")).to_int(), str(column), value, false, false);
  }
  void ext(int32_t account, const char* column, const char* value) {
    ext(account, column, str(value));
  }
  // An extension with strong credentials and every cell named.
  int32_t extension(int32_t domain, const char* name) {
    const int32_t id = account(domain, "extensions", {name});
    ext(id, "password", "Xq7;Lm2!Rv9#");
    ext(id, "web_pass", "Pz4$Kd8%Wn3&");
    return id;
  }
  std::string list(int32_t domain, const char* filter) {
    return to_std(domain_list_json(domain, str(filter)));
  }
};

TEST_F(AccountList, EmptyDomain) {
  const int32_t d = add_domain({"example.com"});
  EXPECT_EQ(list(d, ""), "{\"action\":\"domain-list\",\"accounts\":[],\"change\":\"true\"}");
  EXPECT_EQ(list(d, "extensions"),
            "{\"action\":\"domain-list\",\"accounts\":[],\"change\":\"true\"}");
  EXPECT_EQ(list(0, "nonsense"), "{\"action\":\"domain-list\",\"accounts\":[],\"change\":\"true\"}");
}

TEST_F(AccountList, BaseMembersSeparatorsAndFilters) {
  const int32_t d = add_domain({"example.com"});
  const int32_t other = add_domain({"other.com"});
  const int32_t e = extension(d, "100");
  add_account_alias(e, d, "alice");
  users.set(e, str("disabled"), str("true"), false, false);
  users.set(e, str("visible"), str("false"), false, false);
  users.set(e, str("ani"), str("+4930100"), false, false);
  ext(e, "first_name", "Alice");
  ext(e, "display_name", "Smith");
  const int32_t h = account(d, "hunts", {"sales"});
  const int32_t f = account(d, "srvflags", {"night"});
  srvflags.set(users.get(f, str("id")).to_int(), str("state"), str("true"), false, false);
  account(other, "extensions", {"200"});
  const std::string all = list(d, "");
  const std::string want_e = "{\"id\":" + std::to_string(e) +
                             ",\"account\":\"100\",\"alias\":[\"100\",\"alice\"],\"ani\":\"+"
                             "4930100\",\"type\":\"extensions\",\"disabled\":\"true\",\"visible\":"
                             "\"false\",\"name\":\"Alice Smith\"}";
  const std::string want_h = "{\"id\":" + std::to_string(h) +
                             ",\"account\":\"sales\",\"alias\":[\"sales\"],\"ani\":\"\",\"type\":"
                             "\"hunts\",\"disabled\":\"\",\"visible\":\"\",\"name\":\"\"}";
  const std::string want_f = "{\"id\":" + std::to_string(f) +
                             ",\"account\":\"night\",\"alias\":[\"night\"],\"ani\":\"\",\"type\":"
                             "\"srvflags\",\"disabled\":\"\",\"visible\":\"\",\"name\":\"\"";
  EXPECT_EQ(all, "{\"action\":\"domain-list\",\"accounts\":[" + want_e + ",\r\n" + want_h +
                     ",\r\n" + want_f + "}],\"change\":\"true\"}");
  EXPECT_EQ(list(d, "hunts"),
            "{\"action\":\"domain-list\",\"accounts\":[" + want_h + "],\"change\":\"true\"}");
  EXPECT_EQ(list(d, "srvflags"), "{\"action\":\"domain-list\",\"accounts\":[" + want_f +
                                     ",\"state\":\"true\"}],\"change\":\"true\"}");
  EXPECT_EQ(list(d, "Hunts"), "{\"action\":\"domain-list\",\"accounts\":[],\"change\":\"true\"}");
}

TEST_F(AccountList, ExtensionMembers) {
  const int32_t d = add_domain({"example.com"});
  const int32_t home_plan = dial_plan.create_row(false);
  dial_plan.set(home_plan, str("name"), str("default"), false, false);
  const int32_t own_plan = dial_plan.create_row(false);
  dial_plan.set(own_plan, str("name"), str("long \"distance\""), false, false);
  domains.set(d, str("default_dialplan"), str::str_int(home_plan), false, false);
  // A checked-in hotel room dials with the domain's room plan.
  domains.set(d, str("roomdp0"), str::str_int(own_plan), false, false);
  const int32_t e = extension(d, "100");
  users.set(e, str("department"), str("Sales"), false, false);
  users.set(e, str("dial_plan"), str::str_int(own_plan), false, false);
  ext(e, "position", "Lead");
  ext(e, "euse", "hotel");
  ext(e, "checked_in", "true");
  ext(e, "access_level", "2");
  ext(e, "cell_dis", "false");
  ext(e, "email_address", "a@example.com");
  ext(e, "dnd", "true");
  ext(e, "lastcall", "1706979909.123");
  ext(e, "password", "");
  ext(e, "mb_pin", "1111");
  ext(e, "pnp_open", time_to_hex(now_ns() + 90700000000ull));
  const std::string e_text = std::to_string(e);
  for (const char* event : {"", "", "presence"}) {
    const int32_t r = registrations.create_row(false);
    registrations.set(r, str("tuser"), str(e_text.c_str()), false, false);
    registrations.set(r, str("event"), str(event), false, false);
  }
  const int32_t plain = extension(d, "101");
  users.set(plain, str("dial_plan"), str::str_int(home_plan), false, false);
  ext(plain, "euse", "Hotel");
  const std::string doc = list(d, "extensions");
  const std::string want_e =
      "{\"id\":" + e_text +
      ",\"account\":\"100\",\"alias\":[\"100\"],\"ani\":\"\",\"type\":\"extensions\","
      "\"disabled\":\"\",\"visible\":\"\",\"name\":\"100\",\"pnp\":91,\"position\":\"Lead\","
      "\"department\":\"Sales\",\"building\":\"\",\"euse\":\"hotel\",\"checkedin\":\"true\","
      "\"accesslevel\":\"2\",\"dialplan\":\"long \\\"distance\\\"\",\"regs\":2,\"cell\":"
      "\"false\",\"callin\":\"\",\"email\":\"a@example.com\",\"dnd\":true,\"cfa\":\"\","
      "\"last\":\"1706979909.123\",\"vm\":\"\",\"secure_sip_pass\":false,\"secure_pin\":false}";
  const std::string want_plain =
      "{\"id\":" + std::to_string(plain) +
      ",\"account\":\"101\",\"alias\":[\"101\"],\"ani\":\"\",\"type\":\"extensions\","
      "\"disabled\":\"\",\"visible\":\"\",\"name\":\"101\",\"pnp\":0,\"position\":\"\","
      "\"department\":\"\",\"building\":\"\",\"euse\":\"Hotel\",\"regs\":0,\"cell\":\"\","
      "\"callin\":\"\",\"email\":\"\",\"dnd\":false,\"cfa\":\"\",\"last\":\"\",\"vm\":\"\"}";
  EXPECT_EQ(doc, "{\"action\":\"domain-list\",\"accounts\":[" + want_e + ",\r\n" + want_plain +
                     "],\"change\":\"true\"}");
  EXPECT_NE(through_python({doc})[0], "ERROR");
  // Under a policy that demands nothing no strength member is written.
  ctrl_write_registry(reg_password_policy, str("none"), false);
  EXPECT_EQ(list(d, "extensions").find("secure_"), std::string::npos);
}

TEST_F(AccountList, PlugAndPlayWindow) {
  const int32_t d = add_domain({"example.com"});
  const int32_t e = extension(d, "100");
  struct {
    int64_t ahead_ms;
    const char* want;
  } cases[] = {{-5000, "\"pnp\":0,"}, {300, "\"pnp\":0,"}, {900, "\"pnp\":1,"},
               {90700, "\"pnp\":91,"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ahead_ms);
    ext(e, "pnp_open", time_to_hex(now_ns() + static_cast<uint64_t>(c.ahead_ms * 1000000)));
    EXPECT_NE(list(d, "extensions").find(c.want), std::string::npos);
  }
  ext(e, "pnp_open", "not a time");
  EXPECT_NE(list(d, "extensions").find("\"pnp\":0,"), std::string::npos);
  // A damaged cell far in the future must not overflow into a negative count.
  ext(e, "pnp_open", "ffffffffffffff7f");
  EXPECT_NE(list(d, "extensions").find("\"pnp\":2147483647,"), std::string::npos);
}

TEST_F(AccountList, AwkwardNamesStayValidJson) {
  const int32_t d = add_domain({"example.com"});
  const int32_t e = extension(d, "100");
  add_account_alias(e, d, "quote\"back\\slash");
  add_account_alias(e, d, "ctl\x01\t\r\nend");
  add_account_alias(e, d, "J\xC3\xBCrgen \xE2\x82\xAC");
  add_account_alias(e, d, "bad\xff");
  ext(e, "first_name", "</script>\"");
  ext(e, "position", "\x7f\x1f");
  ctrl_write_registry(reg_ac_dom_admin, str("fa\"lse\\"), false);
  const std::vector<std::string> docs = through_python({list(d, ""), list(d, "extensions")});
  for (const std::string& parsed : docs) {
    ASSERT_NE(parsed, "ERROR");
    EXPECT_NE(parsed.find("\"alias\":[\"100\",\"quote\\\"back\\\\slash\",\"ctl\\u0001\\t\\r\\nend\","
                          "\"J\\u00fcrgen \\u20ac\",\"bad\\u00ff\"]"),
              std::string::npos)
        << parsed;
    EXPECT_NE(parsed.find("\"name\":\"</script>\\\"\""), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\"change\":\"fa\\\"lse\\\\\"}"), std::string::npos) << parsed;
  }
}

}  // namespace
