#include "pbx/trunks/header_templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pbx/routing_world.h"
#include "tests/pbx/trunks/category_levels.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

header_variables sample() {
  header_variables v;
  v[str("clip")] = str("true");
  v[str("from")] = str("\"A\" <sip:41@a.example>");
  v[str("from-display")] = str("Al \"The\" B\\x");
  v[str("from-uri")] = str("sip:41@a.example;user=phone");
  v[str("empty")] = str();
  v[str("open")] = str("{");
  v[str("close")] = str("}");
  v[str("brace")] = str("{from}");
  return v;
}

TEST(header_template_expansion, TableOfTemplates) {
  struct row_case {
    const char* text;
    const char* expected;
    int missing_logs;  // "variable not found" lines
  };
  const row_case cases[] = {
      {"{if clip true}id{fi clip true}", "id", 0},
      {"{ifn clip true}id{fin clip true}", "", 0},
      {"{if clip false}id{fi clip false}", "", 0},
      {"{ifn clip false}id{fin clip false}", "id", 0},
      {"{if nosuch x}a{fi nosuch x}", "", 2},
      {"{ if clip }x{ fi clip }", "", 0},
      {"{ if empty }x{ fi empty }", "x", 0},
      {"{nosuch}", "{nosuch}", 0},
      {"{ nosuch  word }", "{ nosuch  word }", 0},
      {"{ from  extra }", "\"A\" <sip:41@a.example>", 0},
      {"{\tfrom\r\n}", "\"A\" <sip:41@a.example>", 0},
      {"a{b{from}c", "a{b\"A\" <sip:41@a.example>c", 0},
      {"ab{cd", "abcd", 0},
      {"ab{cd}", "ab{cd}", 0},
      {"{}", "{}", 0},
      {"\"{from-display}\" <{from-uri}>", "\"Al \\\"The\\\" B\\\\x\" <sip:41@a.example;user=phone>", 0},
      {"{from-display}", "Al \"The\" B\\x", 0},
      {"x\" {from-display}", "x\" Al \\\"The\\\" B\\\\x", 0},  // unrelated quote still escapes
      {"{open}a{close}", "{a}", 0},
      {"{brace}", "{from}", 0},  // values are not expanded again
      {"{if clip true}{if clip false}in{fi clip false}out{fi clip true}", "out", 0},
      {"{if clip false}\"{fi clip false}{from-display}", "Al \\\"The\\\" B\\\\x", 0},  // quote toggles while suppressed
      {"{fi clip x}a{if clip x}b", "b", 0},  // depth below 0 suppresses until back at 0
      {"<{from-uri}>", "<sip:41@a.example;user=phone>", 0},
  };
  header_variables v = sample();
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.text);
    log_capture log(9);
    category_levels levels({log_cat_trunk}, 9);
    EXPECT_EQ(raw_text(expand_header_template(v, str(c.text))), c.expected);
    int missing = 0;
    for (const std::string& line : log.texts())
      if (line.rfind("Trunk header replacement variable not found in ", 0) == 0) ++missing;
    EXPECT_EQ(missing, c.missing_logs);
  }
  EXPECT_EQ(raw_text(escape_quoted(str("a\"b\\c"))), "a\\\"b\\\\c");
}

TEST(header_template_expansion, GarbageNeverCrashes) {
  header_variables v = sample();
  const char* inputs[] = {"{", "}", "{{{{", "}}}}{", "{if}", "{fi}", "{ifn", "\"\"\"{", "{if clip true",
                          "{fin clip true}{fin clip true}{from}", "\r\n{\r\n}\r\n"};
  for (const char* text : inputs) {
    SCOPED_TRACE(text);
    (void)expand_header_template(v, str(text));
  }
  std::string noise;
  for (int i = 0; i < 2000; ++i) noise.push_back("{}\" ifnrom-x"[static_cast<unsigned>(i * 7919) % 12]);
  (void)expand_header_template(v, str(noise.c_str()));
}

class trunk_number_world : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    d = named_domain("a.example");
    domains.set(d, col_domains_country_code, str("49"), false, false);
    domains.set(d, col_domains_area_code, str("30"), false, false);
  }
  int32_t d = 0;
};

TEST_F(trunk_number_world, CountryAndAreaCodesOfTheTrunkOrItsDomain) {
  struct row_case {
    const char* country;
    const char* area;
    const char* expected;
  };
  const row_case cases[] = {
      {"", "", "49 30"}, {"1", "", "1 "}, {"1", "212", "1 212"}, {"", "212", " 212"}};
  for (const row_case& c : cases) {
    SCOPED_TRACE(std::string(c.country) + "/" + c.area);
    int32_t trunk = row(trunks, {{&col_trunks_domain, n(d)}, {&col_trunks_country_code, c.country},
                                 {&col_trunks_area_code, c.area}});
    str cc, ac;
    trunk_country_area_codes(d, trunk, cc, ac);
    EXPECT_EQ(t(cc) + " " + t(ac), c.expected);
  }
}

TEST_F(trunk_number_world, TrunkNumberFormat) {
  int32_t trunk = row(trunks, {{&col_trunks_domain, n(d)}});
  struct row_case {
    const char* plan;
    const char* number;
    const char* expected;
  };
  const row_case cases[] = {
      {"plus", "", ""},          {"noplus", "+4930123", "4930123"}, {"plus", "+4930123", "+4930123"},
      {"row", "+4930123", "123"},    {"row", "+4989123", "089123"},  {"row", "+3312345", "003312345"},
      {"noplus", "alice", "alice"},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(std::string(c.plan) + " " + c.number);
    EXPECT_EQ(t(format_trunk_number(trunk, str(c.plan), str(c.number))), c.expected);
  }
}

TEST_F(trunk_number_world, IdentityFamily) {
  int32_t trunk = row(trunks, {{&col_trunks_domain, n(d)}, {&col_trunks_glob, "noplus"}});
  int32_t c = call(d, "\"Al\" <sip:+4930111@pbx.example:5070;transport=tcp>", "<tel:+4930222>");
  header_variables v;
  add_identity_variables(str("from"), name_addr(cobjs.get(c, col_cobjs_from)), v, c, trunk, str(), false);
  add_identity_variables(str("to"), name_addr(cobjs.get(c, col_cobjs_to)), v, c, trunk, str("+4930999"), true);
  add_identity_variables(str("ppi"), name_addr(str()), v, c, trunk, str(), false);
  auto get = [&v](const char* name) { return t(v[str(name)]); };
  EXPECT_EQ(get("from-display"), "Al");
  EXPECT_EQ(get("from-scheme"), "sip");
  EXPECT_EQ(get("from-user-raw"), "+4930111");
  EXPECT_EQ(get("from-user"), "4930111");
  EXPECT_EQ(get("from-host"), "pbx.example");
  EXPECT_EQ(get("from-hostport"), "pbx.example:5070");
  EXPECT_EQ(get("from-uri"), "sip:4930111@pbx.example;user=phone");
  EXPECT_EQ(get("from-noclip"), "\"Al\" <sip:4930111@pbx.example;user=phone>");
  EXPECT_EQ(get("from"), get("from-noclip"));
  EXPECT_EQ(v.count(str("from-port")), 1u);
  EXPECT_EQ(get("to-scheme"), "tel");
  EXPECT_EQ(get("to-user-raw"), "+4930222");
  EXPECT_EQ(get("to-number"), "4930999");
  EXPECT_NE(get("to-uri").find("4930999"), std::string::npos);
  EXPECT_EQ(v.count(str("from-number")), 0u);
  EXPECT_EQ(get("ppi-scheme"), "sip");  // an empty identity still makes its family
  EXPECT_EQ(get("ppi-user"), "");
  EXPECT_EQ(get("ppi-display"), "");
}

TEST_F(trunk_number_world, CallerWhoCameInOverATrunkUnlessThroughDisa) {
  int32_t trunk = row(trunks, {{&col_trunks_domain, n(d)}, {&col_trunks_glob, "plus"}});
  int32_t c = call(d, "<sip:41@a.example>", "<sip:+4930222@carrier>");
  int32_t in = leg(c, 0, true, "p1");
  legs.set(in, col_legs_trunk, str("7"), false, false);
  legs.set(in, col_legs_from, str("<sip:+4930777@carrier>"), false, false);
  cobjs.set(c, col_cobjs_leg, str::str_int(in), false, false);
  header_variables v;
  add_identity_variables(str("pai"), name_addr(cobjs.get(c, col_cobjs_from)), v, c, trunk, str(), false);
  EXPECT_EQ(t(v[str("pai-uri")]), "sip:+4930777@a.example;user=phone");
  v.clear();
  v[str("disa")] = str("true");
  add_identity_variables(str("pai"), name_addr(cobjs.get(c, col_cobjs_from)), v, c, trunk, str(), false);
  EXPECT_EQ(t(v[str("pai-uri")]), "sip:41@a.example;user=phone");
}

TEST_F(trunk_number_world, HeaderFromTheColumnOrTheDefault) {
  int32_t trunk = row(trunks, {{&col_trunks_domain, n(d)}, {&col_trunks_hf, "\"{from-display}\" <{from-uri}>"},
                               {&col_trunks_hpai, "<{pai-uri}>"}});
  header_variables v;
  v[str("from-display")] = str("Al");
  v[str("from-uri")] = str("41@a.example");  // no scheme: sip is given
  v[str("to-display")] = str("");
  v[str("to-uri")] = str("sip:+4930222@carrier");
  log_capture log(9);
  category_levels levels({log_cat_trunk}, 9);
  EXPECT_EQ(t(generate_trunk_header(trunk, v, str("\"{to-display}\" <{to-uri}>"), col_trunks_hf)),
            "\"Al\" <sip:41@a.example>");
  EXPECT_TRUE(log.has("Generating hf header using \"{from-display}\" <{from-uri}>"));
  EXPECT_EQ(t(generate_trunk_header(trunk, v, str("\"{to-display}\" <{to-uri}>"), col_trunks_ht)),
            "<sip:+4930222@carrier>");
  log.reset();
  EXPECT_EQ(t(generate_trunk_header(trunk, v, str(), col_trunks_hppi)), "");
  EXPECT_TRUE(log.texts().empty());
}

TEST_F(trunk_number_world, DoNotCallMarkClearedColumnByColumn) {
  int32_t entry = row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_user, "5"},
                                {&col_adrbook_mobile, "+4930555"}, {&col_adrbook_dnc, "true"}});
  EXPECT_FALSE(clear_adrbook_dnc(d, 5, col_adrbook_number, str("+4930555")));
  EXPECT_EQ(t(adrbook.get(entry, col_adrbook_dnc)), "true");
  EXPECT_FALSE(clear_adrbook_dnc(d, 6, col_adrbook_mobile, str("+4930555")));
  EXPECT_TRUE(clear_adrbook_dnc(d, 5, col_adrbook_mobile, str("+4930555")));
  EXPECT_EQ(t(adrbook.get(entry, col_adrbook_dnc)), "");
}

}  // namespace
