#include "foundation/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace {

std::string find(const std::string& text, const std::string& pattern, bool ignore_case = true) {
  return to_std(regex_find(from_std(text), from_std(pattern), ignore_case));
}

std::string replace(const std::string& text, const std::string& expression) {
  return to_std(regex_replace(from_std(text), from_std(expression)));
}

struct find_case {
  const char* pattern;
  const char* text;
  const char* match;
};

void run_find_table(const find_case* cases, size_t n, bool ignore_case) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(std::string(cases[i].pattern) + " on " + cases[i].text);
    EXPECT_EQ(find(cases[i].text, cases[i].pattern, ignore_case), cases[i].match);
  }
}

TEST(RegexTest, AtomsQuantifiersAndClasses) {
  const find_case cases[] = {
      {"x|xy", "xy", "x"},
      {"|", "ab", ""},
      {"b|", "ab", "b"},
      {"|b", "ab", "b"},
      {"[0-9]{2,3}5", "12345", "2345"},
      {"hel{,2}o", "helo", ""},
      {"hel{,2}o", "hello", "hello"},
      {"a{3}", "aaaa", "aaa"},
      {"a{2,}", "aaaa", "aaaa"},
      {"a{,}b", "b", "b"},
      {"a{0}b", "ab", "b"},
      {"a{3,2}", "aaaa", ""},
      {"a{x}b", "ab", "b"},
      {"a{2", "a{2", "a{2"},
      {"a}", "a}", "a}"},
      {"+49", "0+4930", "+49"},
      {"*7", "*72", "*7"},
      {"a**", "aaa*", "aaa*"},
      {"a*?", "aa?", "aa?"},
      {"a\\.b", "a.b", "a.b"},
      {"a\\.b", "axb", ""},
      {"\\^", "x^y", "^"},
      {"\\d", "5d", "d"},
      {"\\d", "5", ""},
      {"a^b", "a^b", "a^b"},
      {"x$", "x$", "x$"},
      {"^$", "", ""},
      {"^$", "a", ""},
      {"^", "abc", ""},
      {"[]a]", "]", "]"},
      {"[^]a]", "]", ""},
      {"[^]a]", "b", "b"},
      {"[\\]]", "\\]", "\\]"},
      {"[a\\-z]", "m", "m"},
      {"[-a]+", "-a-", "-a-"},
      {"[a-]", "-", "-"},
      {"[\x01-z]", "\xc3", ""},
      {"[\x80-\xff]+", "a\xc3\xa9", "\xc3\xa9"},
      {"[^0-9]", "12a", "a"},
      {"()", "abc", ""},
      {"a()", "abc", ""},
      {".", "", ""},
      {"", "abc", ""},
      {"x|y|z", "--z", "z"},
  };
  run_find_table(cases, sizeof cases / sizeof *cases, true);
}

TEST(RegexTest, CaseFolding) {
  EXPECT_EQ(find("ABC", "[a-c]+", true), "ABC");
  EXPECT_EQ(find("ABC", "[a-c]+", false), "");
  EXPECT_EQ(find("abc", "[A-C]+", true), "abc");
  EXPECT_EQ(find("ABCD", "abc.", true), "ABCD");
  EXPECT_EQ(find("ABCD", "abc.", false), "");
  EXPECT_EQ(find("a", "\\A", true), "");  // an escaped literal ignores the flag
  EXPECT_EQ(find("A", "\\A", true), "A");
  // Only ASCII letters fold: two different lead bytes of UTF-8 sequences
  // stay different under ignore_case.
  EXPECT_EQ(find("\xc5", "\xc3", true), "");
  EXPECT_EQ(find("\xc3\xa9", "\xc3\xa9", true), "\xc3\xa9");
}

TEST(RegexTest, NoBacktracking) {
  // Deviations from backtracking engines, by design: a quantified atom
  // stops at the smallest count at which the rest matches and never gives
  // back; the first alternative that consumes something wins.
  const find_case cases[] = {
      {"a.*b", "axbxb", "axb"},
      {"^(.*)#(.*)$", "12#34", ""},
      {"^([^#]*)#(.*)$", "12#34", "12#34"},
      {"(a|ab)c", "abc", ""},
      {"(ab|a)c", "abc", "abc"},
      {"(1|12)3", "123", ""},
      {"^(0*)(.*)$", "12", ""},
      {"^(0*)(.*)$", "0012", "0012"},
      {"a|b(", "a", "a"},
      {"[0-9]+", "a12b", "12"},
  };
  run_find_table(cases, sizeof cases / sizeof *cases, true);
}

TEST(RegexTest, Substitution) {
  struct {
    const char* text;
    const char* expression;
    const char* result;
  } cases[] = {
      {"912", "!^9(.*)$!\\1!", "12"},
      {"812", "!^9(.*)$!\\1!", ""},
      {"hello", "!(.*)!\\1!u!", "hello"},
      {"0123", "!^0?(.*)$!\\1!", "0123"},
      {"0123", "!^0?([1-9].*)$!\\1!", "123"},
      {"123", "!^0?([1-9].*)$!\\1|\\2!", "123|123"},
      {"0123", "!^0?([1-9].*)$!\\1|\\2!", "123|"},
      {"12#34", "!^([^#]*)#(.*)$!\\2-\\1!", "34-12"},
      {"0012", "!^(0*)(.*)$!\\1|\\2!", "00|12"},
      {"aaa", "!(a)*!\\1\\2\\3\\4!", "aaa"},
      {"aab", "!a*(b)!\\1\\2!", "bb"},
      {"abcdefghij", "!(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)!\\9\\1\\0!", "ia0"},
      {"zabcz", "!abc!X!", "X"},
      {"zabcz", "!abc!&$^!", "&$^"},
      {"ab", "!abc*!X!", ""},
      {"ABCD", "!abc.!X!i", ""},
      {"XABCD", "!ABC.!X!i", "X"},
      {"abc", "#b#[\\\\]\\+\\x#", "[\\]+x"},
      {"abc", "!b!end\\!", "end\\"},
      {"x!a!!y", "!a!!", "!a!!"},
      {"a", "!a!!", ""},
      {"anything", "", ""},
      {"", "!.*!x!", ""},
      {"49301234", "!^49(.*)$!0\\1!i", "0301234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.expression) + " on " + c.text);
    EXPECT_EQ(replace(c.text, c.expression), c.result);
  }
  EXPECT_EQ(find("ab", "abc*", true), "ab");  // no literal-lead filter here
}

TEST(RegexTest, Variables) {
  regex_variables vars;
  EXPECT_TRUE(vars.empty());
  vars.set('r', str("example.com"));
  vars.set('0', str("zero"));
  vars.set('r', str("pbx.example.com"));
  const char* template_expr = "!^9(.*)$!sip:\\1@\\r;user=phone!";
  EXPECT_EQ(to_std(regex_substitute(str("912125550100"), str(template_expr), vars)),
            "sip:12125550100@pbx.example.com;user=phone");
  EXPECT_EQ(to_std(regex_substitute(str("912"), str("!(.*)!\\0\\+\\q!"), vars)), "zero+q");
  EXPECT_EQ(to_std(regex_replace(str("912"), str(template_expr))), "sip:12@r;user=phone");
  EXPECT_EQ(vars.find('x'), nullptr);
  ASSERT_NE(vars.find('r'), nullptr);
}

TEST(RegexTest, MalformedPatternsFailCleanly) {
  const char* patterns[] = {"[abc", "(abc", "((a)", "a[", "[", "(", "[^", "[^]", "(a[)b",
                            "(a|b", "[a|b", "x(", "((((((((((", "[[[[", "(a|[)"};
  for (const char* p : patterns) {
    SCOPED_TRACE(p);
    EXPECT_EQ(find("abc(a)[b]\\", p), "");
    EXPECT_EQ(replace("abc", std::string("!") + p + "!x!"), "");
  }
  // A last backslash stands for itself.
  EXPECT_EQ(find("a\\", "\\"), "\\");
  EXPECT_EQ(find("a\\", "(\\)"), "\\");
}

TEST(RegexTest, HostilePatternsFinish) {
  std::string many_a(10000, 'a');
  EXPECT_EQ(find(many_a, "(a*)*b"), "");
  EXPECT_EQ(find("aaab", "(a*)*b"), "aaab");
  EXPECT_EQ(find(std::string(60, 'a'), "a*a*a*a*a*a*a*a*a*a*a*a*b"), "");
  EXPECT_EQ(find(std::string(100, 'a'), "((((((((((a*)*)*)*)*)*)*)*)*)*)*b"), "");
  EXPECT_EQ(find(std::string(30, 'a'), "(a|a)*(a|a)*(a|a)*(a|a)*(a|a)*c"), "");
  EXPECT_EQ(replace(many_a, "!(.*)(.*)(.*)(.*)(.*)x!\\1!"), "");

  // Nesting deeper than the recursion bound.
  std::string deep = std::string(5000, '(') + "a" + std::string(5000, ')');
  EXPECT_EQ(find("a", deep), "");
  std::string optional;
  for (int i = 0; i < 400; ++i) optional += "a?";
  EXPECT_EQ(find("aaa", optional + "b"), "");
  EXPECT_EQ(find("a", std::string(100000, '(')), "");
  EXPECT_EQ(find("a", std::string(100000, '[')), "");
  EXPECT_EQ(find(std::string(100000, 'x'), std::string(50000, 'x') + "y"), "");
  std::string removed;
  for (int i = 0; i < 20000; ++i) removed += "a{0}";
  EXPECT_EQ(find(std::string(20000, 'a'), removed + "b"), "");
  EXPECT_EQ(find(std::string(20000, 'a'), std::string(20000, 'a') + "{"), "");
  EXPECT_EQ(find(std::string(20000, 'a'), "[" + std::string(50000, 'b') + "]"), "");
  EXPECT_EQ(replace(std::string(50000, 'a'), "!" + std::string(40000, 'a') + "b(!x!"), "");

  // Long alternative lists do not deepen the recursion.
  std::string alternatives;
  for (int i = 500; i >= 1; --i) alternatives += (i < 500 ? "|" : "") + std::to_string(i);
  EXPECT_EQ(find("x5", alternatives), "5");
  EXPECT_EQ(find("x500", "^x(" + alternatives + ")$"), "x500");
}

TEST(RegexTest, TighterBudgetTellsCostFromNoMatch) {
  struct row {
    const char* expression;
    int64_t limit;
    bool too_costly;
    const char* result;
  } rows[] = {
      {"![0-9]*[0-9]*[0-9]*[0-9]*[0-9]*[0-9]*x!y!", 20000, true, ""},
      {"![0-9]*[0-9]*[0-9]*[0-9]*[0-9]*[0-9]*x!y!", regex_step_limit, false, ""},
      // a budget above the general one is held to it
      {"![0-9]*[0-9]*[0-9]*[0-9]*[0-9]*[0-9]*[0-9]*[0-9]*[0-9]*[0-9]*x!y!", 100 * regex_step_limit, true, ""},
      {"!^\\+(.*)$!sip:\\1@ex.test!", 20000, false, "sip:12345678901234@ex.test"},
      {"!^9!x!", 20000, false, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.expression);
    bool too_costly = !r.too_costly;
    str out = regex_replace_within(from_std("+12345678901234"), from_std(r.expression), r.limit, too_costly);
    EXPECT_EQ(too_costly, r.too_costly);
    EXPECT_EQ(to_std(out), r.result);
  }
}

TEST(RegexTest, LegitimateWorkStaysWithinTheBounds) {
  std::string user(200, 'u');
  EXPECT_EQ(replace(user + "@host", "!^([^@]*)@(.*)$!\\1!"), user);
  std::string digits;
  for (int i = 0; i < 120; ++i) digits.push_back(static_cast<char>('0' + i % 10));
  EXPECT_EQ(find(digits, "^[0-9]*([0-9]{4})$"), digits);
  // Each trial of the rest numbered the group anew: slot 1 holds the
  // group of the first trial, not of the match.
  EXPECT_EQ(replace(digits, "!^[0-9]*([0-9]{4})$!\\1!"), "0123");
  EXPECT_EQ(replace("0114930123456", "!^(00|011)?([1-9][0-9]{6,14})$!+\\2!"), "+4930123456");
  EXPECT_EQ(replace("4930123456", "!^(00|011)?([1-9][0-9]{6,14})$!+\\1!"), "+4930123456");
  EXPECT_EQ(replace("anything", "!^.*$!sip:info@example.com!"), "sip:info@example.com");
}

TEST(RegexTest, AgreesWithPythonWhereTheGrammarsAgree) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not available";
  const char* patterns[] = {
      "abc",          "b",         "[0-9]+",        "^[0-9]+$",          "^\\+?[0-9]+$",
      "9[0-9]*",      "^(00|011)[1-9][0-9]*$",      "x|xy",              "[^#]+",
      "a\\.b",        "^1(800|888)[0-9]{7}$",       "[0-9]{2,3}",        "h.llo",
      "[a-c]+",       "sip:[a-z]+", "^\\*[0-9]+#$", "[A-Z][a-z]+",       "(ab)+",
      "^(a|b)+c$",    "[0-9]+-[0-9]+",              ".*",                "a.c",
      "^.{3}$",       "@[a-z.]+$", "^0049",         "[0-9]{4}$",         "(x|y)z",
  };
  const char* subjects[] = {
      "912345",   "+4930123",       "0049301234", "abc",   "ABCdef", "x1y22z333", "12#34",
      "0117123456", "18005551234",  "hello",      "hallo", "axbxc",  "sip:alice@host.example",
      "a.b",      "axb",            "ababc",      "12-34-56", "",    "*72#",      "yz", "xyz",
  };
  std::vector<std::string> inputs;
  std::vector<std::string> ours;
  for (const char* p : patterns) {
    for (const char* subject : subjects) {
      inputs.push_back(std::string(p) + '\0' + subject);
      ours.push_back(find(subject, p, true));
    }
  }
  std::vector<std::string> expected;
  ASSERT_TRUE(python_peer::run(
      "pat, txt = data.split(b'\\0', 1)\n"
      "m = re.search(pat, txt, re.I)\n"
      "out = m.group(0) if m else b''",
      inputs, expected));
  for (size_t i = 0; i < inputs.size(); ++i) {
    size_t zero = inputs[i].find('\0');
    EXPECT_EQ(ours[i], expected[i])
        << "pattern " << inputs[i].substr(0, zero) << " on " << inputs[i].substr(zero + 1);
  }
}

}  // namespace
