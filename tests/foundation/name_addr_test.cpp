#include "foundation/name_addr.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/test_util.h"
#include "tests/support/uri_text.h"

namespace {

struct parse_case {
  const char* text;
  const char* display;
  bool quoted;
  bool bracketed;
  const char* uri_text;
  const char* tag;
  const char* parameters;
};

const parse_case parse_cases[] = {
    {"Alice <sip:alice@host>;tag=abc;expires=60", "Alice", false, true, "sip:alice@host", "abc",
     "expires=60"},
    {"sip:alice@host;tag=abc", "", false, false, "sip:alice@host", "abc", ""},
    {"<sip:alice@host;transport=tcp>;tag=1", "", false, true, "sip:alice@host;transport=tcp", "1",
     ""},
    {"\"A \\\"B\\\" C\" <sip:a@host>", "A \"B\" C", true, true, "sip:a@host", "", ""},
    {"\"back\\\\slash\"<sip:a@host>", "back\\slash", true, true, "sip:a@host", "", ""},
    {"  Front Desk   < sip:a@host >  ", "Front Desk", false, true, "sip:a@host", "", ""},
    {"<sip:a@host>;lr;tag=5", "", false, true, "sip:a@host", "5", "lr="},
    {"<sip:a@host>;x=1.2.3.4:5060;y=2", "", false, true, "sip:a@host", "", "x=1.2.3.4|y=2"},
    {"<sip:a@host>;+sip.instance=\"<urn:uuid:1234>\";reg-id=1", "", false, true, "sip:a@host", "",
     "+sip.instance=<urn:uuid:1234>|reg-id=1"},
    {"<sip:a@host", "", false, true, "sip:a@host", "", ""},
    {"", "", true, false, "", "", ""},
    {"\"Bob\"sip:b@host;tag=9", "Bob", true, true, "sip:b@host", "9", ""},
    {"\"Unclosed <sip:a@host>", "Unclosed <sip:a@host>", true, true, "\"Unclosed <sip:a@host>", "",
     ""},
    {"<sip:a@host>;p=\"unterminated", "", false, true, "sip:a@host", "", "p=\"unterminated"},
    {"<sip:a@host>;p=\"a\\\\b\\", "", false, true, "sip:a@host", "", "p=a\\b"},
    {"<sip:a@host> ; ;tag=x ; q = 0.5", "", false, true, "sip:a@host", "x", "q=0.5"},
    {"sip:a@host;;tag=1;;x", "", false, false, "sip:a@host", "1", "x="},
    {"<sip:a@h>;TAG=abc;tag=def", "", false, true, "sip:a@h", "def", ""},
    {"<sip:a@h>;a b=1;c;d=e f;g", "", false, true, "sip:a@h", "", "a=1|c=|d=e|g="},
    {"<sip:a@h>;=x;y=", "", false, true, "sip:a@h", "", "x=|y="},
    {"<sip:a@h>;x=;y=1", "", false, true, "sip:a@h", "", "x=;y"},
    {"sip:a@h>;x=1", "", false, false, "sip:a@h>", "", "x=1"},
    {";tag=1", "", false, false, ";tag=1", "", ""},
};

TEST(NameAddrTest, ParseTable) {
  for (const parse_case& c : parse_cases) {
    SCOPED_TRACE(c.text);
    name_addr n{str(c.text)};
    EXPECT_TRUE(n.needs_parse);
    EXPECT_EQ(to_std(n.get_display_name()), c.display);
    EXPECT_EQ(n.quoted, c.quoted);
    EXPECT_EQ(n.bracketed, c.bracketed);
    EXPECT_EQ(to_std(n.uri.text), c.uri_text);
    if (c.text[0]) {
      EXPECT_TRUE(n.uri.needs_parse);  // the URI waits until it is looked into
    }
    EXPECT_EQ(to_std(n.tag()), c.tag);
    EXPECT_EQ(list_text(n.parameters), c.parameters);
    EXPECT_FALSE(n.changed);
    EXPECT_EQ(to_std(n.to_string()), std::string(c.text));  // unchanged: its own text
  }
}

TEST(NameAddrTest, WritingAfterAChange) {
  struct {
    const char* text;
    void (*change)(name_addr&);
    const char* written;
  } cases[] = {
      {"Alice <sip:alice@host>;tag=abc;expires=60", [](name_addr& n) { n.set_tag(str("x")); },
       "Alice <sip:alice@host>;tag=x;expires=60"},
      {"sip:alice@host;tag=abc", [](name_addr& n) { n.set_tag(str("x")); },
       "sip:alice@host;tag=x"},
      {"sip:alice@host;tag=abc;expires=60", [](name_addr& n) { n.set_tag(str()); },
       "sip:alice@host;expires=60"},
      {"<sip:alice@host;transport=tcp>;tag=1", [](name_addr& n) { n.set_tag(str("2")); },
       "<sip:alice@host;transport=tcp>;tag=2"},
      {"\"A \\\"B\\\" C\" <sip:a@host>",
       [](name_addr& n) { n.set_display_name(n.get_display_name()); },
       "\"A \\\"B\\\" C\" <sip:a@host>"},
      {"\"Plain\" <sip:a@host>", [](name_addr& n) { n.set_tag(str("t")); },
       "\"Plain\" <sip:a@host>;tag=t"},
      {"Front Desk <sip:a@host>", [](name_addr& n) { n.set_display_name(str("Back  Office")); },
       "Back  Office <sip:a@host>"},
      {"<sip:a@host>;lr;tag=5", [](name_addr& n) { n.set_tag(str("5")); },
       "<sip:a@host>;tag=5;lr="},
      {"<sip:a@host>;+sip.instance=\"<urn:x>\"", [](name_addr& n) { n.set_tag(str("1")); },
       "<sip:a@host>;tag=1;+sip.instance=\"<urn:x>\""},
      // Bare form quotes values that are not tokens as well: written as
      // they stand, the quoted ";tag=" would become a second tag.
      {"sip:a@host;x=\"a;tag=evil\"", [](name_addr& n) { n.set_tag(str("1")); },
       "sip:a@host;tag=1;x=\"a;tag=evil\""},
      {"sip:a@host;x=\"a b\";y=2", [](name_addr& n) { n.set_tag(str("1")); },
       "sip:a@host;tag=1;x=\"a b\";y=2"},
      // A bare name-addr whose URI gains parameters is written in brackets.
      {"sip:a@host;tag=1",
       [](name_addr& n) {
         n.get_uri().set_parameter(str("transport"), str("tls"));
         n.set_tag(str("1"));
       },
       "<sip:a@host;transport=tls>;tag=1"},
      {"sip:a@host", [](name_addr& n) { n.set_display_name(str("Al")); },
       "Al <sip:a@host>"},
      {"<sip:a@host>;tag=1", [](name_addr& n) { n.set_parameter(str("expires"), str("60")); },
       "<sip:a@host>;tag=1;expires=60"},
      {"<sip:a@host>;tag=1;x=1", [](name_addr& n) { n.set_parameter(str("TAG"), str("2")); },
       "<sip:a@host>;tag=2;x=1"},
      {"<sip:a@host>;X=1", [](name_addr& n) { n.set_parameter(str("x"), str("a b")); },
       "<sip:a@host>;X=\"a b\""},
      {"", [](name_addr& n) { n.set_uri(uri(str("sip:z@host"))); }, "sip:z@host"},
      {"\"Bob\" <sip:b@h;user=phone>;tag=7;party=calling;screen=yes",
       [](name_addr& n) { n.clear_parameters(); }, "\"Bob\" <sip:b@h;user=phone>;tag=7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    name_addr n{str(c.text)};
    c.change(n);
    EXPECT_TRUE(n.changed);
    EXPECT_EQ(to_std(n.to_string()), c.written);
    EXPECT_FALSE(n.changed);
    EXPECT_EQ(to_std(n.to_string()), c.written);
    name_addr again{n.to_string()};
    EXPECT_EQ(to_std(again.get_display_name()), to_std(n.get_display_name()));
    EXPECT_EQ(to_std(again.tag()), to_std(n.tag()));
    EXPECT_EQ(list_text(again.parameters), list_text(n.parameters));
  }
}

TEST(NameAddrTest, ComposeAlwaysUsesBrackets) {
  name_addr bare{str("sip:a@host;tag=1;x=\"a;b\"")};
  EXPECT_EQ(to_std(bare.compose()), "<sip:a@host>;tag=1;x=\"a;b\"");
  name_addr utf8{str("<sip:a@host>;n=\"caf\xc3\xa9\"")};
  EXPECT_EQ(to_std(utf8.compose()), "<sip:a@host>;n=\"caf\\\xc3\\\xa9\"");
  name_addr empty_value{str("<sip:a@host>;lr")};
  EXPECT_EQ(to_std(empty_value.compose()), "<sip:a@host>;lr=");
}

TEST(NameAddrTest, MadeFromAUri) {
  name_addr n{uri(str("sip:a@host"))};
  EXPECT_TRUE(n.changed);
  EXPECT_TRUE(n.quoted);
  EXPECT_EQ(to_std(n.to_string()), "sip:a@host");
  n.set_display_name(str("Alice"));
  EXPECT_EQ(to_std(n.to_string()), "\"Alice\" <sip:a@host>");

  name_addr copy = n;
  copy.set_tag(str("t1"));
  EXPECT_EQ(to_std(copy.to_string()), "\"Alice\" <sip:a@host>;tag=t1");
  EXPECT_EQ(to_std(n.to_string()), "\"Alice\" <sip:a@host>");
  name_addr assigned;
  assigned.assign(copy);
  EXPECT_EQ(to_std(assigned.tag()), "t1");
}

TEST(NameAddrTest, UriChangesShowOnlyAfterASetter) {
  name_addr n{str("<sip:a@host>;tag=1")};
  n.get_uri().set_user(str("b"));
  EXPECT_EQ(to_std(n.compose()), "<sip:b@host>;tag=1");
  EXPECT_EQ(to_std(n.to_string()), "<sip:a@host>;tag=1");
  n.set_tag(str("1"));
  EXPECT_EQ(to_std(n.to_string()), "<sip:b@host>;tag=1");
}

TEST(NameAddrTest, TagIsNotAParameter) {
  name_addr n{str("<sip:a@host>;tag=abc;x=1")};
  EXPECT_EQ(to_std(n.get_parameter(str("tag"))), "");
  EXPECT_EQ(to_std(n.get_parameter(str("X"))), "1");
  EXPECT_EQ(to_std(n.tag()), "abc");
}

TEST(NameAddrTest, EmptyAndClear) {
  name_addr n{str("")};
  EXPECT_EQ(to_std(n.to_string()), "");
  EXPECT_EQ(to_std(n.get_display_name()), "");
  EXPECT_TRUE(n.quoted);
  EXPECT_FALSE(n.needs_parse);

  name_addr m{str("Bob <sip:b@h>;tag=2;x=3")};
  EXPECT_EQ(to_std(m.tag()), "2");
  m.clear();
  EXPECT_FALSE(m.bracketed);
  EXPECT_TRUE(m.quoted);
  EXPECT_FALSE(m.changed);
  EXPECT_EQ(to_std(m.to_string()), "");
  EXPECT_EQ(to_std(m.tag()), "");
  EXPECT_EQ(m.parameters.count(), 0);

  m.set(str("Carol <sip:c@h>"));
  EXPECT_TRUE(m.needs_parse);
  EXPECT_EQ(to_std(m.get_display_name()), "Carol");
  EXPECT_FALSE(m.quoted);
}

TEST(NameAddrTest, DisplayNamesThatAreNotTokensAreQuoted) {
  struct {
    const char* name;
    const char* written;
  } cases[] = {
      {"Front Desk", "Front Desk <sip:a@h>"},
      {"reception", "reception <sip:a@h>"},
      {"Smith, John", "\"Smith, John\" <sip:a@h>"},
      {"a<b", "\"a<b\" <sip:a@h>"},
      {"x;tag=evil", "\"x;tag=evil\" <sip:a@h>"},
      {"Jos\xc3\xa9", "\"Jos\xc3\xa9\" <sip:a@h>"},
      {"say \"hi\"", "\"say \\\"hi\\\"\" <sip:a@h>"},
      {"a\\b", "\"a\\\\b\" <sip:a@h>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    name_addr n{str("Front Desk <sip:a@h>")};
    n.set_display_name(str(c.name));
    EXPECT_FALSE(n.quoted);
    EXPECT_EQ(to_std(n.to_string()), c.written);
    name_addr again{n.to_string()};
    EXPECT_EQ(to_std(again.get_display_name()), c.name);
  }
}

TEST(NameAddrTest, LineBreaksNeverLeaveTheWriter) {
  name_addr raw{str("Alice <sip:a@host>\r\nX-Evil: 1")};
  EXPECT_FALSE(has_line_break(raw.to_string()));

  name_addr n{str("Alice <sip:a@host>;tag=1")};
  n.set_display_name(str("Eve\r\nX-Evil: 1"));
  n.set_parameter(str("p"), str("a\r\nb"));
  n.set_parameter(str("q\n"), str("1"));
  n.set_tag(str("t\r\n"));
  str written = n.to_string();
  EXPECT_FALSE(has_line_break(written));
  EXPECT_EQ(to_std(written), "\"EveX-Evil: 1\" <sip:a@host>;tag=t;p=ab;q=1");
  EXPECT_FALSE(has_line_break(n.compose()));

  name_addr bare{str("sip:a@host")};
  bare.set_parameter(str("p"), str("x\r\nVia: y"));
  EXPECT_FALSE(has_line_break(bare.to_string()));
  EXPECT_EQ(to_std(bare.to_string()), "sip:a@host;p=\"xVia: y\"");

  name_addr via_uri{str("<sip:a@host>")};
  via_uri.get_uri().set_host(str("h\r\nX: y"));
  via_uri.set_tag(str("1"));
  EXPECT_FALSE(has_line_break(via_uri.to_string()));
}

TEST(NameAddrTest, SplitIsExposedForCallers) {
  str display;
  str uri_text;
  str params;
  bool quoted = false;
  EXPECT_TRUE(name_addr_split(str("\"A\" <sip:a@h>; x=1"), display, quoted, uri_text, params));
  EXPECT_EQ(to_std(display), "A");
  EXPECT_TRUE(quoted);
  EXPECT_EQ(to_std(uri_text), "sip:a@h");
  EXPECT_EQ(to_std(params), "x=1");
  EXPECT_FALSE(name_addr_split(str("sip:a@h;;x=1"), display, quoted, uri_text, params));
  EXPECT_EQ(to_std(uri_text), "sip:a@h");
  EXPECT_EQ(to_std(params), "x=1");
  EXPECT_TRUE(is_token_char('~'));
  EXPECT_FALSE(is_token_char('<'));
  EXPECT_FALSE(is_token_char('\xe9'));
}

TEST(NameAddrTest, GarbageNeverCrashes) {
  std::mt19937 rng(5);
  const char alphabet[] = "\"\\<>;=tag sip:@a1.\t\r\n\xff,";
  for (int i = 0; i < 3000; ++i) {
    std::string t;
    int n = rng() % 48;
    for (int k = 0; k < n; ++k) t.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    str text(t.data(), static_cast<int32_t>(t.size()));
    name_addr a{text};
    (void)a.get_uri().get_host();
    (void)a.get_parameter(str("x"));
    EXPECT_FALSE(has_line_break(a.compose()));
    a.set_display_name(text);
    a.set_parameter(text, text);
    EXPECT_FALSE(has_line_break(a.to_string()));
  }
}

}  // namespace
