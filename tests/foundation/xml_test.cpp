#include "foundation/xml.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

std::string joined_attributes(const xml_node& n) {
  std::string out;
  for (const str& a : n.attributes) {
    if (!out.empty()) out += "|";
    out += to_std(a);
  }
  return out;
}

TEST(xml_text, unescape) {
  struct row {
    const char* in;
    const char* out;
  };
  const row rows[] = {
      {"no entities", "no entities"},
      {"x &amp;amp; y", "x &amp; y"},
      {"&apos;&quot;&amp;&lt;&gt;", "'\"&<>"},
      {"&aquot;", "\""},
      {"&#65; &#x41; &nbsp;", "&#65; &#x41; &nbsp;"},
      {"a &amp", "a &amp"},
      {"&lt", "&lt"},
      {"&", "&"},
      {"&&lt;&", "&<&"},
      {"&amp;lt;", "&lt;"},
      {"a&gt;b&lt;c", "a>b<c"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(to_std(xml_unescape(str(r.in))), r.out);
  }
}

TEST(xml_text, unquote_and_quote) {
  struct row {
    const char* in;
    const char* out;
  };
  const row unquote_rows[] = {
      {"", ""},          {"\"a\"", "a"},       {"'a b'", "a b"},   {"\"a&amp;b\"", "a&b"},
      {"'a&lt;'", "a<"}, {"a&amp;b", "a&amp;b"}, {"\"", ""},       {"'", ""},
      {"\"a'", "\"a'"},  {"\"\"", ""},         {"x", "x"},         {"\"&quot;\"", "\""},
  };
  for (const row& r : unquote_rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(to_std(xml_unquote(str(r.in))), r.out);
  }
  const row quote_rows[] = {
      {"x", "\"x\""},
      {"", "\"\""},
      {"a>b", "\"a>b\""},
      {"it's", "\"it's\""},
      {"say \"hi\"", "\"say &quot;hi&quot;\""},
      // A bare ampersand or less-than would make the document malformed.
      {"a&b", "\"a&amp;b\""},
      {"a<b", "\"a&lt;b\""},
      {"a&amp;b", "\"a&amp;amp;b\""},
  };
  for (const row& r : quote_rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(to_std(xml_quote(str(r.in))), r.out);
    // What is quoted reads back as it was.
    EXPECT_EQ(to_std(xml_unquote(xml_quote(str(r.in)))), r.in);
  }
}

TEST(xml_framing, take_element) {
  struct row {
    const char* buffer;
    const char* element;
    const char* rest;
  };
  const row rows[] = {
      {"<a><b/></a><c/>", "<a><b/></a>", "<c/>"},
      {"<a><b>", "<a><b>", ""},
      {"<?xml version=\"1.0\"?><r/>", "<?xml version=\"1.0\"?>", "<r/>"},
      {"<!-- c --><r/>", "<!-- c -->", "<r/>"},
      {"abc>def", "abc>", "def"},
      {"text <a>x</a> more", "text <a>x</a>", " more"},
      {"<a x=\"1>2\">y</a>", "<a x=\"1>2\">y</a>", ""},
      {"<![CDATA[x]]><r/>", "<![CDATA[x]]><r/>", ""},
      {"<!DOCTYPE r><r/>", "<!DOCTYPE r><r/>", ""},
      {"</a><b/>", "</a><b/>", ""},
      {"", "", ""},
      {"<a/>", "<a/>", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.buffer);
    str buffer(r.buffer);
    EXPECT_EQ(to_std(xml_take_element(buffer)), r.element);
    EXPECT_EQ(to_std(buffer), r.rest);
  }
}

TEST(xml_framing, take_named_element) {
  struct row {
    const char* buffer;
    const char* element;
    const char* rest;
  };
  const row rows[] = {
      {"<Name>x</Name><Other/>", "<Name>x</Name>", "<Other/>"},
      {"<a><b>1</b></a>tail", "<a><b>1</b></a>", "tail"},
      {"<a><a>x</a></a>", "<a><a>x</a>", "</a>"},
      {"<a x=\"1\">y</a>", "", ""},
      {"<a/>", "", ""},
      {"<A>x</a>", "", ""},
      {"ab<c>d</c>", "a", "b<c>d</c>"},
      {"", "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.buffer);
    str buffer(r.buffer);
    EXPECT_EQ(to_std(xml_take_named_element(buffer)), r.element);
    EXPECT_EQ(to_std(buffer), r.rest);
  }
}

TEST(xml_node_read, parse_one_element) {
  struct row {
    const char* text;
    bool skip;
    const char* name;
    const char* attributes;
    const char* content;
  };
  const char* doc = "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<r id=\"7\">x</r>";
  const row rows[] = {
      {doc, true, "r", "id=\"7\"", "x"},
      {doc, false, "", "", ""},
      {"junk<r/>", true, "", "", ""},
      {"\r\n<?xml?>\r\n<r a=\"1\"/>", true, "r", "a=\"1\"", ""},
      {"<a b=\"x y\" c='p q'/>", false, "a", "b=\"x y\"|c='p|q'", ""},
      {"<a x = \"1\">t</a>", false, "a", "x|=|\"1\"", "t"},
      {"<a\tb='1'\r\nc=\"2\">v</a>", false, "a", "b='1'|c=\"2\"", "v"},
      {"<a></a>", false, "a", "", ""},
      {"<a>x</b>", false, "a", "", "x"},
      {"<a>x</a>tail<b>", false, "a", "", "x</a>tail"},
      {"  \r\n<a>x</a>\r\n  ", false, "a", "", "x"},
      {"< a >y</a>", false, "a", "", "y"},
      {"<a/>", false, "a", "", ""},
      {"<a", false, "a", "", ""},
      {"<a b=\"1", false, "a", "", ""},
      {"<a b=\"1>x</a>", false, "a", "", ""},
      {"<csta:MakeCall xmlns:csta=\"u\"><d>1</d></csta:MakeCall>", false, "csta:MakeCall",
       "xmlns:csta=\"u\"", "<d>1</d>"},
      {"<>x</>", false, "", "", "x"},
      {"text", false, "", "", ""},
      {"", true, "", "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    xml_node n(str(r.text), r.skip);
    EXPECT_EQ(to_std(n.name()), r.name);
    EXPECT_EQ(joined_attributes(n), r.attributes);
    EXPECT_EQ(to_std(n.raw_content()), r.content);
  }
}

TEST(xml_node_read, attribute_lookup) {
  xml_node n(str("<a id=\"7\" name='x y' e=\"a&amp;b\" k==\"v=w\" empty=\"\" bare=1 id=\"8\" "
                 "sp = \"1\"/>"),
             false);
  struct row {
    const char* name;
    const char* value;
  };
  const row rows[] = {
      {"id", "7"},   {"name", "'x"}, {"e", "a&b"},    {"k", "v=w"}, {"empty", ""},
      {"bare", "1"}, {"ID", ""},     {"missing", ""}, {"sp", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(to_std(n.attribute(r.name)), r.value);
  }
}

TEST(xml_node_read, child_lookup) {
  xml_node n(str("<r><a>1</a><b>x &amp; y</b><a>2</a><!-- c --><c><d>deep</d></c>text<e/></r>"),
             false);
  str a, b, braw, c, missing("keep"), e("keep");
  n.child_text("a", a, "b", b, "missing", missing, "e", e);
  EXPECT_EQ(to_std(a), "2");
  EXPECT_EQ(to_std(b), "x & y");
  EXPECT_EQ(to_std(missing), "keep");
  EXPECT_EQ(to_std(e), "keep");  // "text<e/>" is one piece without a name
  n.child_raw("b", braw, "c", c);
  EXPECT_EQ(to_std(braw), "x &amp; y");
  EXPECT_EQ(to_std(c), "<d>deep</d>");

  // The first of two equal names takes every match.
  str first, second("untouched");
  n.child_text("a", first, "a", second);
  EXPECT_EQ(to_std(first), "2");
  EXPECT_EQ(to_std(second), "untouched");

  str o1, o2, o3, o4, o5;
  n.child_text("e", o1, "d", o2, "c", o3, "b", o4, "a", o5);
  EXPECT_EQ(to_std(o2), "");  // a grandchild is no child
  EXPECT_EQ(to_std(o3), "<d>deep</d>");
  EXPECT_EQ(to_std(o5), "2");
  str r1, r2, r3;
  n.child_raw("a", r1);
  n.child_raw("x", r2, "y", r3, "b", r1);
  EXPECT_EQ(to_std(r1), "x &amp; y");

  // Walking the children as callers do.
  std::vector<std::string> names;
  str rest = n.raw_content();
  while (!rest.empty()) {
    xml_node child(xml_take_element(rest), false);
    names.push_back(to_std(child.name()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a", "", "c", ""}));
}

TEST(xml_node_write, leaves_documents_and_pretty_mode) {
  EXPECT_EQ(to_std(xml_node("x", "1").to_xml(false)), "<x>1</x>");
  EXPECT_EQ(to_std(xml_node("x", "").to_xml(false)), "<x/>");
  EXPECT_EQ(to_std(xml_node("x", "a<b&'\"").to_xml(false)),
            "<x>a&lt;b&amp;&apos;&quot;</x>");
  xml_node unnamed(false);
  EXPECT_EQ(to_std(unnamed.to_xml(false)), "");
  EXPECT_EQ(to_std(unnamed.to_xml(true)), "");

  xml_node root(false);
  root.set_name("pbx-config");
  root.add_child(xml_node("x", "1"));
  xml_node secret("pw", "s");
  secret.add_attribute("encrypted", "true");
  root.add_child(secret);
  EXPECT_EQ(to_std(root.to_xml(true)),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<pbx-config><x>1</x><pw encrypted=\"true\">s</pw></pbx-config>");

  xml_node r(true), c(true), g(true);
  r.set_name("r");
  c.set_name("c");
  g.set_name("g");
  g.add_text("t");
  c.add_child(g);
  r.add_child(c);
  EXPECT_EQ(to_std(r.to_xml(false)), "<r>\r\n  <c>\r\n    <g>t</g>\r\n  </c>\r\n</r>");

  xml_node mixed(true);
  mixed.set_name("m");
  xml_node empty_child(true);
  empty_child.set_name("e");
  mixed.add_child(empty_child);
  mixed.add_text("z&");
  EXPECT_EQ(to_std(mixed.to_xml(false)), "<m>\r\n  <e/>z&amp;</m>");
}

// Texts a settings file may hold; each is written as a leaf and an
// attribute and must read back unchanged.
const std::vector<std::string>& awkward_texts() {
  static const std::vector<std::string> texts = {
      "plain", "a<b>c", "x & y", "&amp;", "\"quoted\"", "it's", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "line1\nline2", "tab\there", "", "<![CDATA[no]]>", "<!-- no -->", "]]>", "a=b", "&#65;",
  };
  return texts;
}

str written_document(bool pretty) {
  xml_node root(pretty);
  root.set_name("pbx-config");
  int i = 0;
  for (const std::string& t : awkward_texts()) {
    xml_node leaf(str(("v" + std::to_string(i++)).c_str()), from_std(t));
    leaf.pretty = pretty;
    leaf.add_attribute("note", from_std(t));
    root.add_child(leaf);
  }
  return root.to_xml(true);
}

TEST(xml_node_write, written_texts_read_back) {
  for (bool pretty : {false, true}) {
    SCOPED_TRACE(pretty);
    xml_node doc(written_document(pretty), true);
    ASSERT_EQ(to_std(doc.name()), "pbx-config");
    str rest = doc.raw_content();
    size_t i = 0;
    while (!rest.empty()) {
      xml_node leaf(xml_take_element(rest), false);
      if (leaf.name().empty()) continue;
      ASSERT_LT(i, awkward_texts().size());
      EXPECT_EQ(to_std(leaf.name()), "v" + std::to_string(i));
      // Pretty mode indents every line of a child, line breaks in texts included.
      if (!pretty || awkward_texts()[i].find('\n') == std::string::npos) {
        EXPECT_EQ(to_std(leaf.text()), awkward_texts()[i]);
        EXPECT_EQ(to_std(leaf.attribute("note")), awkward_texts()[i]);
      }
      i++;
    }
    EXPECT_EQ(i, awkward_texts().size());
  }
}

bool have_xmllint() { return system("xmllint --version >/dev/null 2>&1") == 0; }

// Exit status of xmllint --noout on the text.
int xmllint_status(const str& text) {
  FILE* p = popen("xmllint --noout - 2>/dev/null", "w");
  if (!p) return -1;
  fwrite(text.data(), 1, static_cast<size_t>(text.length()), p);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(xml_node_write, xmllint_accepts_what_we_write) {
  if (!have_xmllint()) GTEST_SKIP() << "xmllint not available";
  // The harness itself: a malformed document is refused.
  EXPECT_NE(xmllint_status(str("<a>&</a>")), 0);
  EXPECT_NE(xmllint_status(str("<a x=\"&\"/>")), 0);

  EXPECT_EQ(xmllint_status(written_document(false)), 0);
  EXPECT_EQ(xmllint_status(written_document(true)), 0);

  xml_node r(true), c(true);
  r.set_name("r");
  r.add_attribute("a", "1 < 2 & \"3\"");
  c.set_name("ns:c");
  c.add_attribute("xmlns:ns", "urn:x");
  c.add_text("t");
  r.add_child(c);
  r.add_child(xml_node("empty", ""));
  r.add_text("tail");
  EXPECT_EQ(xmllint_status(r.to_xml(true)), 0);
  EXPECT_EQ(xmllint_status(r.to_xml(false)), 0);
}

// Inputs that must neither crash nor hang the reader.
TEST(xml_hostile, malformed_inputs_are_contained) {
  std::vector<std::string> inputs = {
      "<", ">", "</", "<a", "<a b=\"", "<a b='", "<a b=\"x\"", "<!--", "<!-- x", "<!-- <a> -->",
      "<![CDATA[", "<![CDATA[<a>]]>", "<?xml", "<a><!-- unterminated", "<a>&", "<a>&amp",
      "<a>&#", "<a>&#x;</a>", "<a>&lt;&gt&amp;&quot</a>", std::string("<a\0b>c\0</a>", 11),
      std::string("\0<\0>\0", 5), "<a/></a></a></a>", "<a x=\"1\" x=\"2\" =\"3\" \"=\">",
      std::string(100000, '<'), std::string(100000, '>'), std::string(100000, '&'),
      "<a>" + std::string(50000, '&') + "amp;</a>",
  };
  std::string deep;
  for (int i = 0; i < 100000; i++) deep += "<a>";
  inputs.push_back(deep);
  std::string deep_closed = deep;
  for (int i = 0; i < 100000; i++) deep_closed += "</a>";
  inputs.push_back(deep_closed);
  std::string many;
  for (int i = 0; i < 20000; i++) many += "<?x?><!--c-->a>";
  inputs.push_back(many);

  for (const std::string& in : inputs) {
    SCOPED_TRACE(in.substr(0, 40));
    str text = from_std(in);
    for (bool skip : {false, true}) {
      xml_node n(text, skip);
      n.attribute("a");
      str out1, out2;
      n.child_text("a", out1, "b", out2);
      n.text();
      n.to_xml(true);
    }
    str rest = text;
    size_t pieces = 0;
    while (!rest.empty() && pieces <= in.size()) {
      xml_take_element(rest);
      pieces++;
    }
    EXPECT_TRUE(rest.empty());
    rest = text;
    pieces = 0;
    while (!rest.empty() && pieces <= in.size()) {
      xml_take_named_element(rest);
      pieces++;
    }
    EXPECT_TRUE(rest.empty());
    xml_unescape(text);
    xml_unquote(text);
  }
  // The deep document reads as one element, its children one level down.
  xml_node deep_node(from_std(deep_closed), false);
  EXPECT_EQ(to_std(deep_node.name()), "a");
  str inner;
  deep_node.child_raw("a", inner);
  EXPECT_EQ(inner.length(), static_cast<int32_t>(deep_closed.size()) - 2 * 7);
}

}  // namespace
