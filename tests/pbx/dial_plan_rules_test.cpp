// Dial-plan rule matching: the simple-pattern language (which patterns are
// simple, what they match and which part they hand on), area classes, and
// the rewriting of a matched number by each shape of replacement.
#include "pbx/dial_plan_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "pbx/area_codes.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace {

std::string t(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

class dial_plan_rules_test : public ::testing::Test {
 protected:
  void SetUp() override {
    areacodes.clear();
    areacodes[str("berlin")] = {str("30"), str("303"), str("33203")};
    areacodes[str("none")] = {};
  }
  void TearDown() override { areacodes.clear(); }
};

struct match_case {
  const char* pattern;
  const char* number;
  bool simple;
  const char* matched;  // "" for no match
};

TEST_F(dial_plan_rules_test, simple_patterns_match_as_the_language_says) {
  const match_case cases[] = {
      {"", "123", true, ""},
      {"  \t\r\n", "123", true, ""},
      {"|", "123", true, ""},
      {"9*", "9", true, ""},
      {"9*", "912", true, "12"},
      {"9xx", "9ab", true, "9ab"},
      {"9xx", "91", true, ""},
      {"9xx", "9123", true, ""},
      {"1XX", "1ab", true, "1ab"},
      {"+49*", "+4930", true, "30"},
      {"49+*", "49+1", false, ""},
      {"*9", "19", false, ""},
      {"9#", "9#", false, ""},
      {"[2-5]xx", "300", true, "300"},
      {"[2-5]xx", "600", true, ""},
      {"[135]x", "31", true, "31"},
      {"[135]x", "21", true, ""},
      {"[", "1", false, ""},
      {"[12", "1", false, ""},
      {"[1-]", "1", false, ""},
      {"[a-b]", "a", false, ""},
      {"0049*|00*", "004930", true, "4930"},
      {"9*|9123", "9123", true, "9123"},
      {" 9123 | 8* ", "9123", true, "9123"},
      {"9123|", "9123", true, "9123"},
      {"123", "", true, ""},
      {"x", "x", true, "x"},
      {"+", "+", true, "+"},
      {"1+", "1+", false, ""},
      // An area class takes one of the area's codes, whatever its length.
      {"0[berlin]*", "0301234", true, "1234"},
      {"0[berlin]*", "0332031", true, "1"},
      {"0[berlin]*", "0401234", true, ""},
      // A longer code that leaves the rest unmatched gives way to a shorter.
      {"0[berlin]3x", "030312", true, ""},
      {"0[berlin]3x", "03031", true, "03031"},
      {"0[BERLIN]xx", "03012", true, "03012"},
      {"0[berlin7]xx", "03012", true, "03012"},
      {"[none]*", "123", true, ""},
      {"[nowhere]*", "123", false, ""},
      {"[berlin]|[nowhere]", "30", false, ""},
  };
  for (const match_case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.number);
    bool simple = false;
    str matched;
    dial_plan_match(0, str(c.pattern), str(c.number), simple, matched);
    EXPECT_EQ(simple, c.simple);
    EXPECT_EQ(t(matched), c.matched);
  }
}

TEST_F(dial_plan_rules_test, a_miss_leaves_the_outputs_as_passed) {
  bool simple = true;
  str matched("before");
  dial_plan_match(0, str("9*"), str("8"), simple, matched);
  EXPECT_TRUE(simple);
  EXPECT_EQ(t(matched), "before");
  dial_plan_match(0, str("^9(.*)"), str("91"), simple, matched);
  EXPECT_TRUE(simple);  // a regular expression leaves simple alone
  EXPECT_EQ(t(matched), "before");
}

TEST_F(dial_plan_rules_test, matches_are_logged_with_number_and_whole_pattern) {
  log_capture log;
  log_levels levels({log_cat_trunk}, 9);
  bool simple = false;
  str matched;
  dial_plan_match(0, str("9* | 9123"), str("9123"), simple, matched);
  EXPECT_TRUE(has_line(log, log_cat_trunk, 9, "Dialplan: Simple match begin of 9123 to 9* | 9123"));
  EXPECT_TRUE(has_line(log, log_cat_trunk, 9, "Dialplan: Simple match 9123 to 9* | 9123"));
}

TEST_F(dial_plan_rules_test, garbage_patterns_and_numbers_never_crash) {
  const char* const patterns[] = {"[", "]", "[[", "[]", "[-]", "[1-", "x*x", "**", "++", "|||", "[berlin",
                                  "[berlin]*[berlin]*", "\xff\x00", "[0-9a]", "0[berlin][berlin][berlin]x"};
  const char* const numbers[] = {"", "0", "030303030303030303", "\xff", "+", "[", "*"};
  for (const char* p : patterns)
    for (const char* n : numbers) {
      bool simple = false;
      str matched;
      dial_plan_match(0, str(p), str(n), simple, matched);
    }
}

struct rewrite_case {
  const char* replacement;
  const char* number;    // dial_plan_number
  const char* uri;       // dial_plan_request_uri, host "gw.example"
  const char* tmpl;      // dial_plan_uri_template
};

TEST_F(dial_plan_rules_test, each_replacement_shape_rewrites_the_matched_part) {
  const rewrite_case cases[] = {
      {"", "", "sip:301234@gw.example;user=phone", "sip:\\1@\\r;user=phone"},
      {"*", "301234", "sip:301234@gw.example;user=phone", "sip:\\1@\\r;user=phone"},
      {"0*", "0301234", "sip:0301234@gw.example;user=phone", "sip:0\\1@\\r;user=phone"},
      {"110", "110", "sip:110@gw.example;user=phone", "sip:110@\\r;user=phone"},
      {"+4930*", "+4930301234", "sip:+4930301234@gw.example;user=phone", "sip:\\+4930\\1@\\r;user=phone"},
      {"+4930", "+4930", "sip:+4930@gw.example;user=phone", "sip:\\+4930@\\r;user=phone"},
      {"+", "+", "sip:+@gw.example;user=phone", "sip:\\+@\\r;user=phone"},
      {"+*", "+301234", "sip:+301234@gw.example;user=phone", "sip:\\+\\1@\\r;user=phone"},
      // Any other shape is a template applied to the matched part.
      {"sip:\\1@\\r", "sip:301234@gw", "sip:301234@gw", "sip:\\1@\\r"},
      {"9\\1\\x", "9301234X", "9301234X", "9\\1\\x"},
  };
  regex_variables vars;
  vars.set('r', str("gw"));
  vars.set('x', str("X"));
  for (const rewrite_case& c : cases) {
    SCOPED_TRACE(c.replacement);
    EXPECT_EQ(t(dial_plan_number(str("301234"), str(c.replacement), vars)), c.number);
    EXPECT_EQ(t(dial_plan_request_uri(str(c.replacement), str("301234"), str("gw.example"), vars)), c.uri);
    EXPECT_EQ(t(dial_plan_uri_template(str(c.replacement))), c.tmpl);
  }
}

TEST_F(dial_plan_rules_test, an_empty_matched_part_rewrites_to_nothing) {
  regex_variables vars;
  for (const char* r : {"", "*", "0*", "x\\1"}) {
    EXPECT_TRUE(dial_plan_number(str(), str(r), vars).empty());
    EXPECT_TRUE(dial_plan_request_uri(str(r), str(), str("h"), vars).empty());
  }
}

TEST_F(dial_plan_rules_test, all_digits) {
  EXPECT_TRUE(is_all_digits(str()));
  EXPECT_TRUE(is_all_digits(str("0123456789")));
  EXPECT_FALSE(is_all_digits(str("12a")));
  EXPECT_FALSE(is_all_digits(str("+1")));
}

}  // namespace
