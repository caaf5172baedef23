// xml_node: the system's lenient, byte-oriented XML reader and its small
// writer.
//
// An element is held as its name, the texts of its attributes as they stood
// in the tag, and its raw inner text; children are parsed from that inner
// text only when asked for (child_text, child_raw, or xml_take_element on a
// copy of raw_content), so reading never recurses. Nothing is converted
// between character sets and nothing fails: malformed input gives an empty
// name, empty content or empty values, which callers detect by the name they
// read.
//
// Ownership: a node is a plain value on its user's stack and owns its
// strings (which share buffers with the parsed text). A node is used by one
// thread; the free functions keep no state and any thread may call them.
#pragma once

#include <cstdint>
#include <list>

#include "foundation/str.h"

// "<?xml version=\"1.0\" encoding=\"utf-8\"?>" CR LF.
extern const str xml_declaration;

inline bool xml_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool xml_is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || c == ':' || c == '.';
}

// &apos; &quot; &amp; &lt; &gt; (and &aquot;) decoded once; any other
// ampersand is kept as it stands.
str xml_unescape(const str& text);
// An attribute value without its double quotes or apostrophes, decoded.
str xml_unquote(const str& value);
// The value in double quotes, escaped when it holds a character that would
// end or break the attribute.
str xml_quote(const str& value);
// Cuts the first complete element (with any text before it) off the front of
// buffer; without one, returns the whole buffer and empties it.
str xml_take_element(str& buffer);
// Cuts off the text up to the first closing tag whose text matches the first
// opening tag (for attribute-less replies); without one, returns empty and
// empties the buffer.
str xml_take_named_element(str& buffer);

class xml_node {
 public:
  // Parses one element. With skip_non_elements, leading declarations,
  // comments and other unnamed pieces are passed over.
  xml_node(const str& text, bool skip_non_elements);
  // A leaf for writing: <name>escaped text</name>.
  xml_node(const str& name, const str& text);
  xml_node(const str& name, const char* text) : xml_node(name, str(text)) {}
  // An empty node to build a document in.
  explicit xml_node(bool pretty);
  xml_node(const char*) = delete;  // would silently become xml_node(bool)
  ~xml_node();

  str name() const { return name_; }
  void set_name(const str& name) { name_ = name; }
  str raw_content() const { return content; }
  str text() const;
  // Value of the first attribute of that name, decoded; empty without one.
  str attribute(const str& name) const;

  // For each child whose name is one of the names, its decoded text (or raw
  // content) goes to that name's output; the first matching name in argument
  // order wins, and of repeated children the last one remains.
  void child_text(const str& n1, str& o1) const;
  void child_text(const str& n1, str& o1, const str& n2, str& o2) const;
  void child_text(const str& n1, str& o1, const str& n2, str& o2, const str& n3, str& o3) const;
  void child_text(const str& n1, str& o1, const str& n2, str& o2, const str& n3, str& o3,
                  const str& n4, str& o4) const;
  void child_text(const str& n1, str& o1, const str& n2, str& o2, const str& n3, str& o3,
                  const str& n4, str& o4, const str& n5, str& o5) const;
  void child_raw(const str& n1, str& o1) const;
  void child_raw(const str& n1, str& o1, const str& n2, str& o2) const;
  void child_raw(const str& n1, str& o1, const str& n2, str& o2, const str& n3, str& o3) const;
  void child_raw(const str& n1, str& o1, const str& n2, str& o2, const str& n3, str& o3,
                 const str& n4, str& o4) const;
  void child_raw(const str& n1, str& o1, const str& n2, str& o2, const str& n3, str& o3,
                 const str& n4, str& o4, const str& n5, str& o5) const;

  void add_attribute(const str& name, const str& value);
  void add_child(const xml_node& child);
  void add_text(const str& text);
  str to_xml(bool with_declaration) const;

  // Replaces name, attributes and content with those of the first element
  // of text.
  void parse(const str& text);

  std::list<str> attributes;  // whole attribute texts, in document order
  str content;                // raw inner text, nothing decoded
  bool pretty = false;        // writer: children on indented lines
  bool last_was_child = false;

 private:
  void children(const str* const* names, str* const* outs, int count, bool decoded) const;

  str name_;
};
