#include "foundation/uri.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"
#include "tests/support/uri_text.h"

namespace {

struct parse_case {
  const char* text;
  const char* scheme;
  const char* user;
  const char* password;
  const char* host;
  const char* port;
  const char* parameters;  // name=value|name=value
  const char* headers;
  const char* rebuilt;  // to_string after a setter that changes nothing
};

const parse_case parse_cases[] = {
    {"sip:alice:secret@host.example:5061;transport=tls?subject=hi", "sip", "alice", "secret",
     "host.example", "5061", "transport=tls", "subject=hi",
     "sip:alice:secret@host.example:5061;transport=tls?subject=hi"},
    {"sip:a@host", "sip", "a", "", "host", "", "", "", "sip:a@host"},
    {"  sip:a@host\t", "sip", "a", "", "host", "", "", "", "sip:a@host"},
    {"SIP:Alice@HOST.example", "SIP", "Alice", "", "HOST.example", "", "", "",
     "SIP:Alice@HOST.example"},
    {"sips:bob@[2001:db8::1]:5060;transport=tcp", "sips", "bob", "", "[2001:db8::1]", "5060",
     "transport=tcp", "", "sips:bob@[2001:db8::1]:5060;transport=tcp"},
    {"sip:[2001:db8::1];lr", "sip", "", "", "[2001:db8::1]", "", "lr=", "", "sip:[2001:db8::1];lr"},
    {"sip:[::1", "sip", "", "", "[::1", "", "", "", "sip:[::1"},
    {"tel:+555", "tel", "", "", "+555", "", "", "", "tel:+555"},
    {"tel:555", "", "", "", "tel", "555", "", "", "tel:555"},
    {"host:5060;transport=udp", "", "", "", "host", "5060", "transport=udp", "",
     "host:5060;transport=udp"},
    {"sip:host;lr;transport=udp", "sip", "", "", "host", "", "lr=|transport=udp", "",
     "sip:host;lr;transport=udp"},
    {"sip:a@host?subject=a%20b&x&y=1", "sip", "a", "", "host", "", "", "subject=a b|x=|y=1",
     "sip:a@host?subject=a%20b&x&y=1"},
    {"abc:pw@host", "abc", "pw", "", "host", "", "", "", "abc:pw@host"},
    {"alice@host", "", "alice", "", "host", "", "", "", "alice@host"},
    {"sip:alice:@host", "sip", "alice", "", "host", "", "", "", "sip:alice@host"},
    {"sip:ab%@host", "sip", "ab%", "", "host", "", "", "", "sip:ab%25@host"},
    {"sip:a%41@host", "sip", "aA", "", "host", "", "", "", "sip:aA@host"},
    {"sip:a%3a:p%3Aw@h", "sip", "a:", "p:w", "h", "", "", "", "sip:a%3A:p%3Aw@h"},
    {"sip:%41lice:pw@host;na%6De=v%61l", "sip", "Alice", "pw", "host", "", "name=val", "",
     "sip:Alice:pw@host;name=val"},
    {"sip:u@host:abc", "sip", "u", "", "host", "", "", "", "sip:u@host"},
    {"sip:u@host:5060x;a=b", "sip", "u", "", "host", "5060", "", "", "sip:u@host:5060"},
    // Without a user part, letters and a colon not followed by a number
    // are a scheme.
    {"host:abc", "host", "", "", "abc", "", "", "", "host:abc"},
    {"host:5060x;a=b", "host", "", "", "5060x", "", "a=b", "", "host:5060x;a=b"},
    {"h: 5060 ;x", "", "", "", "h", "", "", "", "h"},
    {"sip:a@host?a=b;c=d", "sip", "a", "", "host", "", "", "a=b;c=d", "sip:a@host?a=b%3Bc%3Dd"},
    {"sip:a@host;;x=1;=y", "sip", "a", "", "host", "", "x=1", "", "sip:a@host;x=1"},
    {"sip:a@host;x=1;x=2", "sip", "a", "", "host", "", "x=1|x=2", "", "sip:a@host;x=1;x=2"},
    {"sip:user;phone=1@host", "sip", "user;phone=1", "", "host", "", "", "",
     "sip:user;phone=1@host"},
    {"sip:a@b@c", "sip", "a", "", "b@c", "", "", "", "sip:a@b@c"},
    {"@host", "", "", "", "host", "", "", "", "host"},
    {"sip:a@host:", "sip", "a", "", "host", "", "", "", "sip:a@host"},
    {"sip:a@host?&=v&h", "sip", "a", "", "host", "", "", "h=", "sip:a@host?h"},
    {"sip:{x-pre-user}@host;transport={x-pre-trans}", "sip", "{x-pre-user}", "", "host", "",
     "transport={x-pre-trans}", "", "sip:{x-pre-user}@host;transport={x-pre-trans}"},
    // What is written reads back as the same fields: a number after a scheme
    // would read as the port of a host named like the scheme, an "@" in the
    // host or a leading blank needs the empty user part before it, trailing
    // blanks would be trimmed, and letters with a colon would read as a scheme.
    {"sip:123:x", "sip", "", "", "123", "", "", "", "sip:123:"},
    {"sip:@123;lr", "sip", "", "", "123", "", "lr=", "", "sip:123:;lr"},
    {"sip:@ -7 ?a", "sip", "", "", " -7 ", "", "", "a=", "sip:@ -7 ?a"},
    {"sip:@-7;x", "sip", "", "", "-7", "", "x=", "", "sip:-7:;x"},
    {"sip:@a@b", "sip", "", "", "a@b", "", "", "", "sip:@a@b"},
    {"@x@y", "", "", "", "x@y", "", "", "", "@x@y"},
    {"@ x", "", "", "", " x", "", "", "", "@ x"},
    {"sip:x :abc", "sip", "", "", "x ", "", "", "", "sip:x :"},
    {"%61bc:pw@h", "", "abc", "pw", "h", "", "", "", "%61bc:pw@h"},
    {"hposp:5060;=ab?c=d", "", "", "", "hposp", "5060", "", "c=d", "hposp:5060;?c=d"},
    {"", "", "", "", "", "", "", "", ""},
};

void expect_fields(uri& u, const parse_case& c) {
  EXPECT_EQ(to_std(u.get_scheme()), c.scheme);
  EXPECT_EQ(to_std(u.user), c.user);
  EXPECT_EQ(to_std(u.get_password()), c.password);
  EXPECT_EQ(to_std(u.host), c.host);
  EXPECT_EQ(to_std(u.get_port()), c.port);
  EXPECT_EQ(list_text(u.parameters), c.parameters);
  EXPECT_EQ(list_text(u.headers), c.headers);
}

TEST(UriTest, ParsePrintAndParseAgain) {
  for (const parse_case& c : parse_cases) {
    SCOPED_TRACE(c.text);
    uri u{str(c.text)};
    EXPECT_TRUE(u.needs_parse);
    expect_fields(u, c);
    EXPECT_FALSE(u.needs_parse);
    EXPECT_FALSE(u.changed);

    u.set_port(u.get_port());  // changes nothing but forces the rebuild
    str printed = u.to_string();
    EXPECT_EQ(to_std(printed), c.rebuilt);
    EXPECT_FALSE(u.changed);

    uri again{printed};
    expect_fields(again, c);
  }
}

TEST(UriTest, UnchangedUriWritesItsOwnText) {
  uri u{str(" sip:a@host ")};
  EXPECT_EQ(to_std(u.to_string()), " sip:a@host ");
  EXPECT_TRUE(u.needs_parse);  // to_string does not parse
  EXPECT_EQ(to_std(u.get_host()), "host");
  EXPECT_EQ(to_std(u.to_string()), "sip:a@host");

  uri odd{str("sip:A@Host;Transport=TCP;lr")};
  EXPECT_EQ(to_std(odd.get_parameter(str("transport"))), "TCP");
  EXPECT_EQ(to_std(odd.to_string()), "sip:A@Host;Transport=TCP;lr");
}

TEST(UriTest, FlagsFollowTheLifecycle) {
  uri empty;
  EXPECT_FALSE(empty.needs_parse);
  EXPECT_TRUE(empty.changed);
  EXPECT_TRUE(empty.is_empty());
  EXPECT_FALSE(empty.changed);

  uri u{str("sip:a@host")};
  EXPECT_TRUE(u.needs_parse);
  EXPECT_FALSE(u.changed);
  u.set_user(str("b"));
  EXPECT_FALSE(u.needs_parse);
  EXPECT_TRUE(u.changed);
  EXPECT_EQ(to_std(u.to_string()), "sip:b@host");
  EXPECT_FALSE(u.changed);

  u.set(str("sip:c@other"));
  EXPECT_TRUE(u.needs_parse);
  EXPECT_FALSE(u.changed);
  EXPECT_EQ(to_std(u.user), "b");  // stale until the parse
  EXPECT_EQ(to_std(u.user_or_number()), "c");

  u.clear();
  EXPECT_FALSE(u.needs_parse);
  EXPECT_FALSE(u.changed);
  EXPECT_TRUE(u.is_empty());
  EXPECT_EQ(u.parameter_count(), 0);
}

TEST(UriTest, CopiesAreIndependent) {
  uri a{str("sip:a@host;x=1")};
  uri b = a;  // unparsed copy parses on its own
  b.set_parameter(str("X"), str("2"));
  EXPECT_EQ(to_std(b.to_string()), "sip:a@host;x=2");
  EXPECT_EQ(to_std(a.to_string()), "sip:a@host;x=1");
  EXPECT_EQ(to_std(a.get_parameter(str("x"))), "1");
  uri c;
  c = b;
  c.set_header(str("Subject"), str("x y"));
  EXPECT_EQ(to_std(c.to_string()), "sip:a@host;x=2?Subject=x%20y");
  EXPECT_EQ(to_std(b.to_string()), "sip:a@host;x=2");
}

TEST(UriTest, FromFieldsAndEmptyHost) {
  uri u = uri::uri_from_fields(str("sip"), str("alice"), str("example.com"), str("5070"));
  EXPECT_TRUE(u.changed);
  EXPECT_EQ(to_std(u.to_string()), "sip:alice@example.com:5070");

  uri no_host = uri::uri_from_fields(str("sip"), str("alice"), str(), str("5060"));
  no_host.set_parameter(str("transport"), str("tcp"));
  no_host.set_header(str("h"), str("v"));
  EXPECT_EQ(to_std(no_host.to_string()), "sip:alice@");

  uri only_password{str("sip:u:pw@h")};
  only_password.set_user(str());
  EXPECT_EQ(to_std(only_password.to_string()), "sip:h");
}

TEST(UriTest, AccessorsAndSetters) {
  uri u{str("sip:Alice@Example.COM:5060;Transport=udp;x;x=2?Subject=hi&subject=2")};
  EXPECT_EQ(to_std(u.get_host()), "example.com");
  EXPECT_EQ(to_std(u.host_port()), "example.com:5060");
  EXPECT_TRUE(u.has_parameter(str("transport")));
  EXPECT_TRUE(u.has_parameter(str("X")));
  EXPECT_FALSE(u.has_parameter(str("lr")));
  EXPECT_EQ(to_std(u.get_parameter(str("TRANSPORT"))), "udp");
  EXPECT_EQ(to_std(u.get_parameter(str("x"))), "");  // the first x has no value
  EXPECT_EQ(to_std(u.get_header(str("SUBJECT"))), "hi");
  EXPECT_EQ(to_std(u.get_header(str("missing"))), "");
  EXPECT_EQ(to_std(u.user_or_number()), "Alice");

  u.set_parameter(str("transport"), str("tcp"));  // name keeps its spelling
  u.set_parameter(str("maddr"), str("10.0.0.1"));
  u.set_port(str());
  EXPECT_EQ(to_std(u.to_string()),
            "sip:Alice@Example.COM;Transport=tcp;x;x=2;maddr=10.0.0.1?Subject=hi&subject=2");
  u.clear_headers();
  EXPECT_EQ(to_std(u.to_string()), "sip:Alice@Example.COM;Transport=tcp;x;x=2;maddr=10.0.0.1");

  uri v6{str("sip:[2001:DB8::1]:5060;transport=tcp")};
  EXPECT_EQ(to_std(v6.host_port()), "[2001:db8::1]:5060");
  uri no_port{str("sip:Host")};
  EXPECT_EQ(to_std(no_port.host_port()), "host");

  uri tel{str("tel:+49301234")};
  EXPECT_EQ(to_std(tel.user_or_number()), "+49301234");
  uri tel555{str("tel:555")};
  EXPECT_EQ(to_std(tel555.user_or_number()), "");
  uri upper_tel{str("TEL:+1@x")};
  EXPECT_EQ(to_std(upper_tel.user_or_number()), "+1");  // "tel" matches exactly, case included
}

TEST(UriTest, EscapingByClassKeepsPlaceholders) {
  uri u{str("sip:x@host")};
  u.set_user(str("a b"));
  EXPECT_EQ(to_std(u.to_string()), "sip:a%20b@host");

  struct {
    const char* user;
    const char* param;
    const char* expected;
  } cases[] = {
      {"a b", "tcp", "sip:a%20b@h;p=tcp"},
      {"{x-pre-user}", "{x-pre-trans}", "sip:{x-pre-user}@h;p={x-pre-trans}"},
      {"u", "tcp{x-pre-alias}", "sip:u@h;p=tcp{x-pre-alias}"},
      {"{abc}", "a{x-pre-", "sip:%7Babc%7D@h;p=a%7Bx-pre-"},
      {"\xc3\xa9", "\xe2\x82\xac", "sip:%C3%A9@h;p=%E2%82%AC"},
      {"a@b:c", "a;b=c?d", "sip:a%40b%3Ac@h;p=a%3Bb%3Dc%3Fd"},
      {"#%", "[1]/:&+$", "sip:%23%25@h;p=[1]/:&+$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    uri w = uri::uri_from_fields(str("sip"), str(c.user), str("h"), str());
    w.set_parameter(str("p"), str(c.param));
    EXPECT_EQ(to_std(w.to_string()), c.expected);
  }
  uri h{str("sip:h")};
  h.set_header(str("a b"), str("x&y=z{x-pre-port}"));
  EXPECT_EQ(to_std(h.to_string()), "sip:h?a%20b=x%26y%3Dz{x-pre-port}");
}

TEST(UriTest, EscapeAgreesWithPythonQuote) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not available";
  std::mt19937 rng(7);
  std::vector<std::string> inputs = {"", "abc", "a b", "\xff\x00\x7f", "~*'()!-_.", "&=+$,;?/",
                                     "[]:@#%"};
  for (int i = 0; i < 200; ++i) {
    std::string t;
    int n = rng() % 24;
    for (int k = 0; k < n; ++k) {
      char c = static_cast<char>(rng() % 256);
      if (c == '{') c = '}';  // placeholders are ours alone
      t.push_back(c);
    }
    inputs.push_back(t);
  }
  struct {
    const char_class* members;
    const char* safe;
  } classes[] = {
      {&user_chars, "!*'()&=+$,;?/"},
      {&param_chars, "!*'()[]/:&+$"},
      {&header_chars, "!*'()[]/?:+$"},
  };
  for (const auto& c : classes) {
    std::vector<std::string> expected;
    ASSERT_TRUE(python_peer::run(
        std::string("out = urllib.parse.quote(data, safe=\"") + c.safe + "\").encode()", inputs,
        expected));
    for (size_t i = 0; i < inputs.size(); ++i) {
      str in(inputs[i].data(), static_cast<int32_t>(inputs[i].size()));
      EXPECT_EQ(to_std(uri_escape(in, *c.members)), expected[i]) << python_peer::to_hex(inputs[i]);
    }
  }
}

TEST(UriTest, UnescapeAgreesWithPythonOnWellFormedEscapes) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not available";
  std::vector<std::string> inputs = {"a%41", "%c3%A9x", "%20%20", "plain", "%00%ff", "100%25"};
  std::vector<std::string> expected;
  ASSERT_TRUE(python_peer::run("out = urllib.parse.unquote_to_bytes(data)", inputs, expected));
  for (size_t i = 0; i < inputs.size(); ++i) {
    str t(inputs[i].data(), static_cast<int32_t>(inputs[i].size()));
    uri_unescape(t);
    EXPECT_EQ(to_std(t), expected[i]) << inputs[i];
  }
}

TEST(UriTest, UnescapeOfMalformedEscapes) {
  // Unlike common decoders, a non-hex digit counts as 0 and is consumed.
  struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"ab%", "ab%"},     {"a%4", "a%4"},  {"%zz", std::string(1, '\0')},
      {"%4z", "@"},       {"x%%41", "x\x04" "1"}, {"", ""},
  };
  for (const auto& c : cases) {
    str t(c.in);
    uri_unescape(t);
    EXPECT_EQ(to_std(t), c.out) << c.in;
  }
  EXPECT_EQ(hex_pair_value('f', 'F'), 0xff);
  EXPECT_EQ(hex_pair_value('g', '1'), 0x01);
}

TEST(UriTest, Comparison) {
  struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"sip:a@HOST", "sip:a@host", true},
      {"SIP:a@host", "sip:a@host", false},
      {"sip:A@host", "sip:a@host", false},
      {"sip:a@host;user=phone", "sip:a@host", false},
      {"sip:a@host", "sip:a@host;user=phone", false},
      {"sip:a@host;TTL=1", "sip:a@host", false},
      {"sip:a@host;Method=INVITE", "sip:a@host", false},
      {"sip:a@host;maddr=1.2.3.4", "sip:a@host", false},
      {"sip:a@host;foo=1", "sip:a@host", true},
      {"sip:a@host;foo=1", "sip:a@host;foo=2", false},
      {"sip:a@host;FOO=1", "sip:a@host;foo=1", true},
      {"sip:a@host;transport=TCP", "sip:a@host;transport=tcp", false},
      {"sip:a@host?x=1", "sip:a@host", false},
      {"sip:a@host?x=1", "sip:a@host?X=1", true},
      {"sip:a@host?x=1&y=2", "sip:a@host?y=2&x=1", true},
      {"sip:a@host", "sip:a@host:5060", false},
      {"sip:a:pw@host", "sip:a@host", false},
      {"sip:a%41@host", "sip:aA@host", true},
      {"tel:+1", "tel:+1;phone-context=x", true},
      {"sip:[2001:DB8::1]", "sip:[2001:db8::1]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    uri a{str(c.a)};
    uri b{str(c.b)};
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(b == a, c.equal);
  }
}

TEST(UriTest, LineBreaksNeverLeaveTheWriter) {
  // Text from outside, written unchanged.
  uri raw{str("sip:a@host\r\nX-Evil: 1")};
  EXPECT_EQ(to_std(raw.to_string()), "sip:a@hostX-Evil: 1");

  // Fields written as they stand.
  uri u{str("sip:a@host")};
  u.set_host(str("h\r\nX-Evil: 1"));
  u.set_port(str("50\n60"));
  u.set_scheme(str("si\rp"));
  EXPECT_FALSE(has_line_break(u.to_string()));
  EXPECT_EQ(to_std(u.to_string()), "sip:a@hX-Evil: 1:5060");

  // Escaped fields, placeholders included.
  uri e{str("sip:h")};
  e.set_user(str("a\r\nb"));
  e.set_parameter(str("p"), str("{x-pre-\r\nVia: x}"));
  e.set_header(str("h"), str("\n"));
  str out = e.to_string();
  EXPECT_FALSE(has_line_break(out));
  EXPECT_EQ(to_std(out), "sip:a%0D%0Ab@h;p=%7Bx-pre-%0D%0AVia:%20x%7D?h=%0A");
}

TEST(UriTest, GarbageNeverCrashes) {
  std::mt19937 rng(99);
  const char alphabet[] = "sip:@;?&=%[]:<>\"{}x-pre-0123456789abc \t\r\n\xff";
  for (int i = 0; i < 3000; ++i) {
    std::string t;
    int n = rng() % 40;
    for (int k = 0; k < n; ++k) t.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    uri u{str(t.data(), static_cast<int32_t>(t.size()))};
    uri copy = u;
    (void)u.host_port();
    (void)u.get_header(str("a"));
    (void)(u == copy);
    u.set_parameter(str("x"), str(t.data(), static_cast<int32_t>(t.size())));
    str printed = u.to_string();
    EXPECT_FALSE(has_line_break(printed));
    EXPECT_FALSE(has_line_break(copy.to_string()));
  }
}

}  // namespace
