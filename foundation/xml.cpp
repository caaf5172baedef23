#include "foundation/xml.h"

#include <cstring>
#include <string>

#include "foundation/escape.h"
#include "foundation/text_buffer.h"

const str xml_declaration("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");

namespace {

struct entity {
  const char* text;
  int32_t length;
  char value;
};

// Tested in this order; &aquot; is an old misspelling still found in stored
// files.
const entity entities[] = {
    {"&apos;", 6, '\''}, {"&quot;", 6, '"'}, {"&amp;", 5, '&'},
    {"&lt;", 4, '<'},    {"&gt;", 4, '>'},   {"&aquot;", 7, '"'},
};

str trim_xml_space(const str& s) {
  const char* p = s.data();
  int32_t a = 0, b = s.length();
  while (a < b && xml_is_space(p[a])) a++;
  while (b > a && xml_is_space(p[b - 1])) b--;
  if (a == 0 && b == s.length()) return s;
  return s.substr(a, b - a);
}

}  // namespace

str xml_unescape(const str& text) {
  const char* p = text.data();
  int32_t n = text.length();
  const char* amp = n ? static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(n))) : nullptr;
  if (!amp) return text;
  text_buffer out;
  int32_t run = 0;  // start of the pending plain run
  for (int32_t i = static_cast<int32_t>(amp - p); i < n;) {
    if (p[i] != '&') {
      i++;
      continue;
    }
    const entity* hit = nullptr;
    for (const entity& e : entities) {
      if (i + e.length <= n && std::memcmp(p + i, e.text, static_cast<size_t>(e.length)) == 0) {
        hit = &e;
        break;
      }
    }
    if (!hit) {
      i++;
      continue;
    }
    out.append(p + run, static_cast<size_t>(i - run));
    out.push(hit->value);
    i += hit->length;
    run = i;
  }
  out.append(p + run, static_cast<size_t>(n - run));
  return out.to_str();
}

str xml_unquote(const str& value) {
  int32_t n = value.length();
  if (n == 0) return str();
  unsigned char first = value.at(0), last = value.at(n - 1);
  if (first != last || (first != '"' && first != '\'')) return value;
  if (n < 2) return str();
  str inner = value.substr(1, n - 2);
  return inner.contains_char('&') ? xml_unescape(inner) : inner;
}

str xml_quote(const str& value) {
  // An ampersand or less-than left bare would make the document malformed
  // and would not read back as written.
  const char* p = value.data();
  bool escape = false;
  for (int32_t i = 0, n = value.length(); i < n && !escape; i++)
    escape = p[i] == '"' || p[i] == '&' || p[i] == '<';
  text_buffer out;
  out.push('"');
  if (escape)
    xml_escape_append(value, out);
  else
    out.append(value);
  out.push('"');
  return out.to_str();
}

str xml_take_element(str& buffer) {
  const char* p = buffer.data();
  int32_t n = buffer.length();
  int64_t depth = 0;
  char prev = 0;
  for (int32_t i = 0; i < n; i++) {
    char c = p[i];
    if (prev == '<') depth += c == '/' ? -1 : 1;
    if (c == '>') {
      if (prev == '/' || prev == '?' || prev == '-') {
        if (--depth == 0) {
          str element = buffer.left(i + 1);
          buffer = buffer.substr_from(i + 1);
          return element;
        }
      } else if (depth == 0) {
        str element = buffer.left(i + 1);
        buffer = buffer.substr_from(i + 1);
        return element;
      }
    }
    prev = c;
  }
  str all = buffer;
  buffer.clear();
  return all;
}

str xml_take_named_element(str& buffer) {
  const char* p = buffer.data();
  int32_t n = buffer.length();
  std::string opening, closing;
  bool seen_lt = false, in_opening = false, in_closing = false;
  char prev = 0;
  for (int32_t i = 0; i < n; i++) {
    char c = p[i];
    bool stored = false;
    if (c == '<' && !seen_lt) {
      seen_lt = true;
      in_opening = true;
      opening.clear();
    }
    if (c == '>' && in_opening) {
      in_opening = false;
      opening.push_back(c);
      stored = true;
    }
    if (in_opening && !stored) opening.push_back(c);
    if (c == '/' && prev == '<') {
      in_closing = true;
      closing.assign(1, '<');
    } else if (in_closing && c != '/') {
      closing.push_back(c);
    }
    if (c == '>' && in_closing) in_closing = false;
    if (opening == closing) {
      str element = buffer.left(i + 1);
      buffer = buffer.substr_from(i + 1);
      return element;
    }
    if (!in_closing) closing.clear();
    prev = c;
  }
  buffer.clear();
  return str();
}

xml_node::xml_node(const str& text, bool skip_non_elements) {
  if (!skip_non_elements) {
    parse(trim_xml_space(text));
    return;
  }
  str rest(text);
  while (!rest.empty()) {
    str piece = xml_take_element(rest);
    parse(piece);
    if (!name_.empty()) break;
    rest = trim_xml_space(rest);
  }
}

xml_node::xml_node(const str& name, const str& text) : content(xml_escape(text)), name_(name) {}

xml_node::xml_node(bool pretty_mode) : pretty(pretty_mode) {}

xml_node::~xml_node() = default;

void xml_node::parse(const str& source) {
  str text(source);  // source may be one of this node's own fields
  name_.clear();
  attributes.clear();
  content.clear();
  int32_t n = text.length();
  if (n == 0) return;
  const char* p = text.c_str();
  int32_t i = 0;
  while (i < n && xml_is_space(p[i])) i++;
  if (i >= n || p[i] != '<') return;
  i++;
  while (i < n && xml_is_space(p[i])) i++;
  if (i >= n || p[i] == '?' || p[i] == '!') return;
  int32_t name_start = i;
  while (i < n && xml_is_name_char(p[i])) i++;
  name_ = text.substr(name_start, i - name_start);
  while (i < n && xml_is_space(p[i])) i++;

  int32_t piece = i;
  bool quoted = false;
  int32_t tag_end = -1;
  for (; i < n; i++) {
    char c = p[i];
    if (!quoted && (c == '/' || c == '>')) {
      str a = trim_xml_space(text.substr(piece, i - piece));
      if (!a.empty()) attributes.push_back(a);
      tag_end = c == '>' ? i + 1 : i + 2;
      break;
    }
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && xml_is_space(c)) {
      str a = trim_xml_space(text.substr(piece, i - piece));
      if (!a.empty()) attributes.push_back(a);
      piece = i + 1;
    }
  }
  if (tag_end < 0 || tag_end >= n) return;
  for (int32_t j = n - 1; j >= tag_end; j--) {
    if (p[j] == '<') {
      content = text.substr(tag_end, j - tag_end);
      return;
    }
  }
}

str xml_node::text() const { return xml_unescape(content); }

str xml_node::attribute(const str& name) const {
  for (const str& a : attributes) {
    if (a.field(0, '=') == name) return xml_unquote(a.field_rest(1, '='));
  }
  return str();
}

void xml_node::children(const str* const* names, str* const* outs, int count, bool decoded) const {
  str rest(content);
  while (!rest.empty()) {
    xml_node child(xml_take_element(rest), false);
    if (child.name_.empty()) continue;
    for (int k = 0; k < count; k++) {
      if (child.name_ == *names[k]) {
        *outs[k] = decoded ? child.text() : child.content;
        break;
      }
    }
  }
}

void xml_node::child_text(const str& n1, str& o1) const {
  const str* names[] = {&n1};
  str* outs[] = {&o1};
  children(names, outs, 1, true);
}
void xml_node::child_text(const str& n1, str& o1, const str& n2, str& o2) const {
  const str* names[] = {&n1, &n2};
  str* outs[] = {&o1, &o2};
  children(names, outs, 2, true);
}
void xml_node::child_text(const str& n1, str& o1, const str& n2, str& o2, const str& n3,
                          str& o3) const {
  const str* names[] = {&n1, &n2, &n3};
  str* outs[] = {&o1, &o2, &o3};
  children(names, outs, 3, true);
}
void xml_node::child_text(const str& n1, str& o1, const str& n2, str& o2, const str& n3, str& o3,
                          const str& n4, str& o4) const {
  const str* names[] = {&n1, &n2, &n3, &n4};
  str* outs[] = {&o1, &o2, &o3, &o4};
  children(names, outs, 4, true);
}
void xml_node::child_text(const str& n1, str& o1, const str& n2, str& o2, const str& n3, str& o3,
                          const str& n4, str& o4, const str& n5, str& o5) const {
  const str* names[] = {&n1, &n2, &n3, &n4, &n5};
  str* outs[] = {&o1, &o2, &o3, &o4, &o5};
  children(names, outs, 5, true);
}
void xml_node::child_raw(const str& n1, str& o1) const {
  const str* names[] = {&n1};
  str* outs[] = {&o1};
  children(names, outs, 1, false);
}
void xml_node::child_raw(const str& n1, str& o1, const str& n2, str& o2) const {
  const str* names[] = {&n1, &n2};
  str* outs[] = {&o1, &o2};
  children(names, outs, 2, false);
}
void xml_node::child_raw(const str& n1, str& o1, const str& n2, str& o2, const str& n3,
                         str& o3) const {
  const str* names[] = {&n1, &n2, &n3};
  str* outs[] = {&o1, &o2, &o3};
  children(names, outs, 3, false);
}
void xml_node::child_raw(const str& n1, str& o1, const str& n2, str& o2, const str& n3, str& o3,
                         const str& n4, str& o4) const {
  const str* names[] = {&n1, &n2, &n3, &n4};
  str* outs[] = {&o1, &o2, &o3, &o4};
  children(names, outs, 4, false);
}
void xml_node::child_raw(const str& n1, str& o1, const str& n2, str& o2, const str& n3, str& o3,
                         const str& n4, str& o4, const str& n5, str& o5) const {
  const str* names[] = {&n1, &n2, &n3, &n4, &n5};
  str* outs[] = {&o1, &o2, &o3, &o4, &o5};
  children(names, outs, 5, false);
}

void xml_node::add_attribute(const str& name, const str& value) {
  text_buffer out;
  out.append(name);
  out.push('=');
  out.append(xml_quote(value));
  attributes.push_back(out.to_str());
}

void xml_node::add_child(const xml_node& child) {
  str serialised = child.to_xml(false);
  if (!pretty) {
    content += serialised;
  } else {
    text_buffer out;
    out.append(content);
    while (!serialised.empty()) {
      str line = serialised.pop_line();
      out.append("\r\n  ", 4);
      out.append(line);
    }
    content = out.to_str();
  }
  last_was_child = true;
}

void xml_node::add_text(const str& text) {
  content += xml_escape(text);
  last_was_child = false;
}

str xml_node::to_xml(bool with_declaration) const {
  if (name_.empty()) return str();
  text_buffer out;
  if (with_declaration) out.append(xml_declaration);
  out.push('<');
  out.append(name_);
  for (const str& a : attributes) {
    out.push(' ');
    out.append(a);
  }
  if (content.empty()) {
    out.append("/>", 2);
  } else {
    out.push('>');
    out.append(content);
    if (pretty && last_was_child) out.append("\r\n", 2);
    out.append("</", 2);
    out.append(name_);
    out.push('>');
  }
  return out.to_str();
}
