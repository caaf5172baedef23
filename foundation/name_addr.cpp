// name_addr: lazy parsing and writing of SIP address header values.
#include "foundation/name_addr.h"

#include <string>

#include "foundation/quoted.h"

const str name_addr_tag_prefix(";tag=");

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

str trimmed(const str& s) { return s.trim_set(white_space); }

// P without one leading ";", trimmed again.
str drop_one_semicolon(const str& p) {
  str t = trimmed(p);
  if (t.at(0) == ';') t = trimmed(t.substr_from(1));
  return t;
}

// A display name may stand without quotes only as tokens separated by
// blanks; anything else would change how the header is read.
bool bare_display_name_ok(const str& s) {
  const char* p = s.data();
  for (int32_t i = 0, n = s.length(); i < n; ++i)
    if (!is_token_char(p[i]) && p[i] != ' ' && p[i] != '\t') return false;
  return true;
}

void append_str(std::string& out, const str& s) {
  str safe = strip_line_breaks(s);
  out.append(safe.data(), safe.length());
}

// ";name=value" for each parameter; a value that is not a token goes in
// quotes, also in the bare form: written bare, a quoted ";" or "," would
// become a parameter or header of its own (a second tag, say).
void append_parameters(std::string& out, const uri_param_list& parameters) {
  for (const uri_param& prm : parameters) {
    out.push_back(';');
    append_str(out, prm.name);
    out.push_back('=');
    str value = strip_line_breaks(prm.value);
    str written = is_token(value) ? value : quote_string(value);
    out.append(written.data(), written.length());
  }
}

str to_str(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

}  // namespace

bool is_token_char(char c) { return token_chars.contains(c); }

str display_name_text(const str& name_in, bool quoted) {
  str name = strip_line_breaks(name_in);
  const char* p = name.data();
  int32_t n = name.length();
  bool needs_escape = false;
  for (int32_t i = 0; i < n; ++i)
    if (p[i] == '"' || p[i] == '\\') needs_escape = true;
  if (!needs_escape && !quoted && bare_display_name_ok(name)) return name;
  std::string out;
  out.reserve(n + 4);
  out.push_back('"');
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] == '"' || p[i] == '\\') out.push_back('\\');
    out.push_back(p[i]);
  }
  out.push_back('"');
  return to_str(out);
}

bool name_addr_split(const str& text, str& display_name, bool& quoted, str& uri_text,
                     str& parameter_text) {
  str t = trimmed(text);
  display_name = str();
  uri_text = str();
  parameter_text = str();
  quoted = t.at(0) == '"';
  bool result = false;

  if (quoted) {
    result = true;
    const char* p = t.data();
    int32_t n = t.length();
    std::string name;
    bool escaped = false;
    int32_t i = 1;
    for (; i < n; ++i) {
      if (p[i] == '\\') {
        escaped = true;
        if (i + 1 < n) name.push_back(p[i + 1]);
        ++i;
      } else if (p[i] == '"') {
        break;
      } else {
        name.push_back(p[i]);
      }
    }
    // Without escapes the name is a part of the text and shares its buffer.
    int32_t end = i < n ? i : n;
    display_name = escaped ? to_str(name) : t.substr(1, end - 1);
    if (i < n) t = trimmed(t.substr_from(i + 1));
  } else {
    int32_t lt = t.find_char('<');
    if (lt >= 0) {
      display_name = trimmed(t.left(lt));
      t = t.substr_from(lt);
      result = true;
    }
  }

  t = trimmed(t);
  if (t.at(0) == '<') {
    int32_t gt = t.find_char('>');
    if (gt >= 0) {
      uri_text = trimmed(t.substr(1, gt - 1));
      parameter_text = drop_one_semicolon(t.substr_from(gt + 1));
    } else {
      uri_text = t.substr_from(1);
    }
  } else {
    int32_t semi = t.substr_from(1).find_char(';');
    if (semi >= 0) {
      uri_text = trimmed(t.left(semi + 1));
      parameter_text = drop_one_semicolon(t.substr_from(semi + 2));
    } else {
      uri_text = t;
    }
  }
  return result;
}

name_addr::name_addr()
    : bracketed(false), quoted(true), needs_parse(false), changed(false) {}

name_addr::name_addr(const str& t) : name_addr() { set(t); }

name_addr::name_addr(const ::uri& u)
    : uri(u), bracketed(false), quoted(true), needs_parse(false), changed(true) {}

name_addr& name_addr::set(const str& t) {
  text = t;
  bracketed = false;
  quoted = true;
  needs_parse = true;
  changed = false;
  return *this;
}

void name_addr::clear() {
  text.clear();
  display_name.clear();
  tag_value.clear();
  uri.clear();
  parameters.clear();
  bracketed = false;
  changed = false;
  needs_parse = false;
  quoted = true;
}

void name_addr::add_parameter(const str& name, const str& value) {
  if (name.equals_nocase_cstring("tag"))
    tag_value = value;
  else
    parameters.append(name, value);
}

void name_addr::parse() {
  needs_parse = false;
  if (text.empty()) {
    clear();
    return;
  }
  str uri_text;
  str p_text;
  bracketed = name_addr_split(text, display_name, quoted, uri_text, p_text);
  tag_value.clear();
  parameters.clear();
  uri.set(uri_text);

  // The parameter reader: a small state machine over the bytes of P.
  const char* p = p_text.data();
  int32_t n = p_text.length();
  int state = 0;
  int32_t name_start = 0;
  int32_t value_start = 0;
  str name;
  std::string collected;
  auto store = [&](const str& value) {
    if (!name.empty()) add_parameter(name, value);
    name.clear();
  };
  for (int32_t i = 0; i < n; ++i) {
    char c = p[i];
    switch (state) {
      case 0:
        if (is_token_char(c)) {
          name_start = i;
          state = 1;
        }
        break;
      case 1:
        if (is_token_char(c)) break;
        name = p_text.substr(name_start, i - name_start);
        if (c == '=') {
          state = 3;
        } else if (c == ';') {
          store(str());
          state = 0;
        } else {
          state = 2;
        }
        break;
      case 2:
        if (c == '=') {
          state = 3;
        } else if (c == ';') {
          store(str());
          state = 0;
        }
        break;
      case 3:
        if (is_blank(c)) break;
        if (c == '"') {
          value_start = i;
          collected.clear();
          state = 5;
        } else {
          value_start = i;
          state = 4;
        }
        break;
      case 4:
        if (is_token_char(c)) break;
        store(p_text.substr(value_start, i - value_start));
        state = c == ';' ? 0 : 7;
        break;
      case 5:
        if (c == '"') {
          store(to_str(collected));
          state = 7;
        } else if (c == '\\') {
          state = 6;
        } else {
          collected.push_back(c);
        }
        break;
      case 6:
        collected.push_back(c);
        state = 5;
        break;
      case 7:
        if (c == ';') state = 0;
        break;
    }
  }
  switch (state) {
    case 1:
      name = p_text.substr(name_start, n - name_start);
      store(str());
      break;
    case 2:
    case 3:
      store(str());
      break;
    case 4:
      store(p_text.substr(value_start, n - value_start));
      break;
    case 5:
      store(p_text.substr(value_start, n - value_start));
      break;
    case 6:
      store(to_str(collected));
      break;
    default:
      break;
  }
}

::uri& name_addr::get_uri() {
  parse_if_needed();
  return uri;
}

str& name_addr::get_display_name() {
  parse_if_needed();
  return display_name;
}

str& name_addr::tag() {
  parse_if_needed();
  return tag_value;
}

str name_addr::get_parameter(const str& name) {
  parse_if_needed();
  const uri_param* p = parameters.find_nocase(name);
  return p ? p->value : str();
}

void name_addr::set_display_name(const str& value) {
  parse_if_needed();
  display_name = value;
  changed = true;
}

void name_addr::set_uri(const ::uri& value) {
  parse_if_needed();
  uri = value;
  changed = true;
}

void name_addr::set_tag(const str& value) {
  parse_if_needed();
  tag_value = value;
  changed = true;
}

void name_addr::set_parameter(const str& name, const str& value) {
  parse_if_needed();
  if (name.equals_nocase_cstring("tag")) {
    tag_value = value;
  } else if (uri_param* p = parameters.find_nocase(name)) {
    p->value = value;
  } else {
    parameters.append(name, value);
  }
  // Like every other setter: otherwise the change would be lost on writing.
  changed = true;
}

void name_addr::clear_parameters() {
  parse_if_needed();
  parameters.clear();
  changed = true;
}

str name_addr::compose() {
  parse_if_needed();
  std::string out;
  out.reserve(96);
  if (!display_name.empty()) {
    str d = display_name_text(display_name, quoted);
    out.append(d.data(), d.length());
    out.push_back(' ');
  }
  out.push_back('<');
  append_str(out, uri.to_string());
  out.push_back('>');
  if (!tag_value.empty()) {
    out.append(name_addr_tag_prefix.data(), name_addr_tag_prefix.length());
    append_str(out, tag_value);
  }
  append_parameters(out, parameters);
  return to_str(out);
}

str name_addr::to_string() {
  if (!changed) {
    str safe = strip_line_breaks(text);
    if (safe.length() != text.length()) text = safe;
    return text;
  }
  changed = false;
  if (!bracketed && display_name.empty() && uri.parameter_count() == 0) {
    std::string out;
    out.reserve(96);
    append_str(out, uri.to_string());
    if (!tag_value.empty()) {
      out.append(name_addr_tag_prefix.data(), name_addr_tag_prefix.length());
      append_str(out, tag_value);
    }
    append_parameters(out, parameters);
    text = to_str(out);
  } else {
    text = compose();
  }
  return text;
}
