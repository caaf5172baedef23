#include "foundation/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "foundation/escape.h"
#include "foundation/log.h"
#include "foundation/text_buffer.h"

namespace {

int json_hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

unsigned hex4(const char* p) {
  return (json_hex_digit(p[0]) << 12) | (json_hex_digit(p[1]) << 8) | (json_hex_digit(p[2]) << 4) |
         json_hex_digit(p[3]);
}

// Same bytes as utf8_encode_char for codes up to FFFF, and the four-byte form
// above it (only a combined surrogate pair gets there).
void put_utf8(text_buffer& out, unsigned c) {
  char* p = out.reserve_more(4);
  if (c < 0x80) {
    p[0] = static_cast<char>(c);
    out.commit(1);
  } else if (c < 0x800) {
    p[0] = static_cast<char>(0xC0 | (c >> 6));
    p[1] = static_cast<char>(0x80 | (c & 0x3F));
    out.commit(2);
  } else if (c < 0x10000) {
    p[0] = static_cast<char>(0xE0 | (c >> 12));
    p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    p[2] = static_cast<char>(0x80 | (c & 0x3F));
    out.commit(3);
  } else {
    p[0] = static_cast<char>(0xF0 | (c >> 18));
    p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    p[3] = static_cast<char>(0x80 | (c & 0x3F));
    out.commit(4);
  }
}

// Content bytes p[0..n) of a quoted string, escapes resolved. src/from give
// the same bytes as a str so that a text without escapes can share it.
str unquote_content(const str& src, int32_t from, const char* p, int32_t n) {
  if (n <= 0) return str();
  if (!std::memchr(p, '\\', static_cast<size_t>(n))) return src.substr(from, n);
  text_buffer out;
  int32_t i = 0;
  while (i < n) {
    const char* bs = static_cast<const char*>(std::memchr(p + i, '\\', static_cast<size_t>(n - i)));
    if (!bs) {
      out.append(p + i, static_cast<size_t>(n - i));
      break;
    }
    int32_t k = static_cast<int32_t>(bs - p);
    out.append(p + i, static_cast<size_t>(k - i));
    i = k;
    int32_t after = n - i - 1;  // bytes after the backslash
    if (after < 1) {            // a trailing backslash is dropped
      i = n;
      break;
    }
    unsigned char e = static_cast<unsigned char>(p[i + 1]);
    int simple = -1;
    switch (e) {
      case 'b': simple = 8; break;
      case 'f': simple = 12; break;
      case 'n': simple = 10; break;
      case 'O': simple = 0; break;
      case 'r': simple = 13; break;
      case 't': simple = 9; break;
      case 'v': simple = 11; break;
      case '\'': simple = '\''; break;
      case '"': simple = '"'; break;
      case '\\': simple = '\\'; break;
      default: break;
    }
    if (simple >= 0) {
      out.push(static_cast<char>(simple));
      i += 2;
    } else if (e == 'x' && after >= 3) {
      out.push(static_cast<char>(16 * json_hex_digit(p[i + 2]) + json_hex_digit(p[i + 3])));
      i += 4;
    } else if (e >= '0' && e <= '9' && after >= 3) {
      int v = 64 * (e - 48) + 8 * (static_cast<unsigned char>(p[i + 2]) - 48) +
              (static_cast<unsigned char>(p[i + 3]) - 48);
      out.push(static_cast<char>(v & 0xFF));
      i += 4;
    } else if (e == 'u' && after >= 5) {
      unsigned code = hex4(p + i + 2);
      i += 6;
      // A high surrogate directly followed by an escaped low surrogate is one
      // character beyond the 16-bit range.
      if (code >= 0xD800 && code <= 0xDBFF && n - i >= 6 && p[i] == '\\' && p[i + 1] == 'u') {
        unsigned low = hex4(p + i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
      }
      put_utf8(out, code);
    } else {
      // Unknown escape or one cut off by the end: the backslash goes, the
      // byte after it stays as it is.
      out.push(static_cast<char>(e));
      i += 2;
    }
  }
  return out.to_str();
}

bool number_char(const char* p, int32_t j) {
  char c = p[j];
  if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E') return true;
  return (c == '+' || c == '-') && (p[j - 1] == 'e' || p[j - 1] == 'E');
}

// A number: optional minus, digits with at most one point and at least one
// digit, then optionally e or E, an optional sign and at least one digit.
bool number_value(const char* p, int32_t n, double& out) {
  int32_t i = 0;
  if (i < n && p[i] == '-') i++;
  int digits = 0, points = 0;
  for (; i < n; i++) {
    if (p[i] >= '0' && p[i] <= '9') {
      digits++;
    } else if (p[i] == '.') {
      if (++points > 1) return false;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < n) {
    if (p[i] != 'e' && p[i] != 'E') return false;
    i++;
    if (i < n && (p[i] == '+' || p[i] == '-')) i++;
    int exp_digits = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; i++) exp_digits++;
    if (exp_digits == 0 || i != n) return false;
  }
  auto r = std::from_chars(p, p + n, out);
  if (r.ec == std::errc() && r.ptr == p + n) return true;
  // Out of the double's range: let strtod pick infinity or zero.
  std::unique_ptr<char[]> copy(new char[static_cast<size_t>(n) + 1]);
  std::memcpy(copy.get(), p, static_cast<size_t>(n));
  copy[n] = 0;
  out = std::strtod(copy.get(), nullptr);
  return true;
}

enum token_kind : uint8_t {
  tok_string,
  tok_true,
  tok_false,
  tok_null,
  tok_number,
  tok_punct,  // one of [ ] { } , :
  tok_other,  // any other single byte
};

// A string token's text is made only when the parser takes it, straight
// into its place in the value.
struct json_token {
  token_kind kind;
  char punct;    // tok_punct: the character
  int32_t from;  // raw bytes of the token in the source, quotes included
  int32_t len;
};

// Tokens are made on demand, one ahead of the parser; the tokeniser ends at
// the end of the text or at a string without its closing quote.
class json_reader {
 public:
  explicit json_reader(const str& src)
      : src_(src), p_(src.empty() ? "" : src.c_str()), n_(src.length()) {}

  const json_token* peek() {
    if (!have_ && !done_) scan();
    return have_ ? &tok_ : nullptr;
  }
  void consume() { have_ = false; }
  // Drops the rest of the text: every open array and object ends quietly.
  void stop() {
    have_ = false;
    done_ = true;
  }

  // The content of a string token, escapes resolved; the raw bytes of any
  // other token.
  str token_text(const json_token& t) const {
    if (t.kind == tok_string) return unquote_content(src_, t.from + 1, p_ + t.from + 1, t.len - 2);
    return src_.substr(t.from, t.len);
  }

  void parse_value(json_value& out, int depth);

 private:
  void scan();
  void parse_array(json_value& out, int depth);
  void parse_object(json_value& out, int depth);
  void log_error(const char* format, const json_token& t) const {
    if (should_log(log_cat_general, 5))
      log_add_message_global(log_cat_general, 5, 0, str::format(format, fmt_str(token_text(t))),
                             empty_str);
  }

  const str& src_;
  const char* p_;
  int32_t n_;
  int32_t pos_ = 0;
  bool have_ = false;
  bool done_ = false;
  json_token tok_{tok_other, 0, 0, 0};
};

void json_reader::scan() {
  const char* p = p_;
  int32_t n = n_;
  int32_t i = pos_;
  while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) i++;
  if (i >= n) {
    done_ = true;
    pos_ = n;
    return;
  }
  char c = p[i];
  tok_.from = i;
  if (c == '"' || c == '\'') {
    int32_t j = i + 1;
    for (;;) {
      const char* q = p + j;
      // Jump to the next quote or backslash.
      while (j < n && *q != c && *q != '\\') {
        q++;
        j++;
      }
      if (j >= n) {
        done_ = true;  // no closing quote: this string and the rest are dropped
        pos_ = n;
        return;
      }
      if (*q == '\\') {
        j += 2;
        continue;
      }
      break;
    }
    tok_.kind = tok_string;
    tok_.len = j + 1 - i;
    pos_ = j + 1;
  } else if ((c >= '0' && c <= '9') || c == '-') {
    int32_t j = i + 1;
    while (j < n && number_char(p, j)) j++;
    tok_.kind = tok_number;
    tok_.len = j - i;
    pos_ = j;
  } else if (c == 't' && n - i >= 4 && std::memcmp(p + i, "true", 4) == 0) {
    tok_.kind = tok_true;
    tok_.len = 4;
    pos_ = i + 4;
  } else if (c == 'f' && n - i >= 5 && std::memcmp(p + i, "false", 5) == 0) {
    tok_.kind = tok_false;
    tok_.len = 5;
    pos_ = i + 5;
  } else if (c == 'n' && n - i >= 4 && std::memcmp(p + i, "null", 4) == 0) {
    tok_.kind = tok_null;
    tok_.len = 4;
    pos_ = i + 4;
  } else {
    bool structural = c == '[' || c == ']' || c == '{' || c == '}' || c == ',' || c == ':';
    tok_.kind = structural ? tok_punct : tok_other;
    tok_.punct = c;
    tok_.len = 1;
    pos_ = i + 1;
  }
  have_ = true;
}

// out is a fresh null value.
void json_reader::parse_value(json_value& out, int depth) {
  const json_token* t = peek();
  if (!t) return;
  switch (t->kind) {
    case tok_string:
      out.type() = json_string;
      out.text = token_text(*t);
      consume();
      return;
    case tok_true:
    case tok_false:
      out.type() = json_bool;
      out.flag = t->kind == tok_true;
      consume();
      return;
    case tok_null:
      consume();
      return;
    case tok_number:
      if (number_value(p_ + t->from, t->len, out.number)) {
        out.type() = json_number;
        consume();
      } else {
        out.number = 0;
      }
      return;
    case tok_punct:
      if (t->punct != '[' && t->punct != '{') return;
      if (depth >= json_max_depth) {
        if (should_log(log_cat_general, 5))
          log_add_message_global(
              log_cat_general, 5, 0,
              str::format("JSON: Nesting deeper than %d levels", fmt_int(json_max_depth)),
              empty_str);
        stop();
        return;
      }
      if (t->punct == '[') {
        consume();
        parse_array(out, depth + 1);
      } else {
        consume();
        parse_object(out, depth + 1);
      }
      return;
    default:
      return;
  }
}

void json_reader::parse_array(json_value& out, int depth) {
  out.type() = json_array;
  std::vector<json_value>& items = out.items();
  bool item_read = false;
  for (;;) {
    const json_token* t = peek();
    if (!t) break;
    if (t->kind == tok_punct && t->punct == ']') {
      consume();
      break;
    }
    if (item_read) {
      if (t->kind == tok_punct && t->punct == ',') {
        consume();
        item_read = false;
        continue;
      }
      log_error("JSON: Expect comma but got %s", *t);
      break;
    }
    items.emplace_back();
    parse_value(items.back(), depth);
    item_read = true;
  }
}

void json_reader::parse_object(json_value& out, int depth) {
  out.type() = json_object;
  std::map<str, json_value>& members = out.members();
  str name;
  int state = 0;
  for (;;) {
    const json_token* t = peek();
    if (!t) break;
    if (state == 0) {
      if (t->kind == tok_punct && t->punct == '}') {
        consume();
        break;
      }
      if (t->kind != tok_string) {
        log_error("JSON: Expect name but got %s", *t);
        break;
      }
      name = token_text(*t);
      consume();
      state = 1;
    } else if (state == 1) {
      if (t->kind != tok_punct || t->punct != ':') {
        log_error("JSON: Expect colon but got %s", *t);
        break;
      }
      consume();
      state = 2;
    } else if (state == 2) {
      auto [it, added] = members.try_emplace(name);
      if (!added) it->second = json_value();  // the later of two equal names wins
      parse_value(it->second, depth);
      state = 3;
    } else {
      if (t->kind == tok_punct && t->punct == '}') {
        consume();
        break;
      }
      if (t->kind == tok_punct && t->punct == ',') {
        consume();
        state = 0;
        continue;
      }
      log_error("JSON: Expect comma but got %s", *t);
      break;
    }
  }
}

void write_value(const json_value& v, text_buffer& out) {
  switch (v.type()) {
    case json_number: {
      double d = v.number;
      int64_t i = INT64_MIN;
      if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) i = static_cast<int64_t>(d);
      char* p = out.reserve_more(24);
      auto r = std::to_chars(p, p + 24, i);
      out.commit(static_cast<size_t>(r.ptr - p));
      return;
    }
    case json_string:
      out.push('"');
      json_escape_append(v.text, out);
      out.push('"');
      return;
    case json_bool:
      if (v.flag)
        out.append("true", 4);
      else
        out.append("false", 5);
      return;
    case json_array: {
      out.push('[');
      bool first = true;
      for (const json_value& item : v.items()) {
        if (!first) out.push(',');
        first = false;
        write_value(item, out);
      }
      out.push(']');
      return;
    }
    case json_object: {
      out.push('{');
      bool first = true;
      for (const auto& [name, member] : v.members()) {
        if (!first) out.push(',');
        first = false;
        out.push('"');
        json_escape_append(name, out);
        out.append("\":", 2);
        write_value(member, out);
      }
      out.push('}');
      return;
    }
    default:
      out.append("null", 4);
      return;
  }
}

}  // namespace

json_value::json_value() = default;
json_value::json_value(const json_value& other) = default;
json_value& json_value::operator=(const json_value& other) = default;
json_value::~json_value() = default;

json_value::json_value(json_value&& other) noexcept
    : number(other.number),
      text(other.text),
      flag(other.flag),
      type_(other.type_),
      items_(std::move(other.items_)),
      members_(std::move(other.members_)) {}

json_value& json_value::operator=(json_value&& other) noexcept {
  if (this != &other) {
    type_ = other.type_;
    number = other.number;
    text = other.text;
    flag = other.flag;
    items_ = std::move(other.items_);
    members_ = std::move(other.members_);
  }
  return *this;
}

json_value::json_value(const str& text) { parse(text); }

void json_value::parse(const str& source) {
  // Keep the source alive and in place even when it is this value's own text.
  str src(source);
  *this = json_value();
  json_reader reader(src);
  reader.parse_value(*this, 0);
}

str json_value::to_string() const {
  text_buffer out;
  write_value(*this, out);
  return out.to_str();
}

void json_value::set_string(const str& name, const str& value) {
  if (type_ != json_object) return;
  json_value& m = members_[name];
  m.type_ = json_string;
  m.text = value;
}

const json_value* json_value::member_of_type(const str& name, json_type t) const {
  if (type_ != json_object) return nullptr;
  auto it = members_.find(name);
  if (it == members_.end() || it->second.type_ != t) return nullptr;
  return &it->second;
}

str json_value::get_string(const str& name) const {
  const json_value* m = member_of_type(name, json_string);
  return m ? m->text : str();
}

const json_value& json_value::get_object(const str& name) const {
  static const json_value fallback;
  const json_value* m = member_of_type(name, json_object);
  return m ? *m : fallback;
}

const json_value& json_value::get_array(const str& name) const {
  static const json_value fallback;
  const json_value* m = member_of_type(name, json_array);
  return m ? *m : fallback;
}

int32_t json_value::get_int(const str& name) const {
  const json_value* m = member_of_type(name, json_number);
  if (!m) return 0;
  double d = m->number;
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  return INT32_MIN;
}

int64_t json_value::get_int64(const str& name) const {
  const json_value* m = member_of_type(name, json_number);
  if (!m) return 0;
  double d = m->number;
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
  return INT64_MIN;
}

bool json_value::get_bool(const str& name) const {
  const json_value* m = member_of_type(name, json_bool);
  return m ? m->flag : false;
}

bool json_value::is_string(const str& name) const { return member_of_type(name, json_string); }
bool json_value::is_object(const str& name) const { return member_of_type(name, json_object); }
bool json_value::is_array(const str& name) const { return member_of_type(name, json_array); }
bool json_value::is_number(const str& name) const { return member_of_type(name, json_number); }
bool json_value::is_bool(const str& name) const { return member_of_type(name, json_bool); }

str json_unquote(const str& quoted) {
  int32_t n = quoted.length();
  if (n < 2 || quoted.at(0) != quoted.at(n - 1)) return str();
  return unquote_content(quoted, 1, quoted.c_str() + 1, n - 2);
}

str js_escape_single_quotes(const str& text) {
  if (!text.contains_char('\'')) return text;
  text_buffer out;
  const char* p = text.data();
  for (int32_t i = 0, n = text.length(); i < n; i++) {
    if (p[i] == '\'') out.push('\\');
    out.push(p[i]);
  }
  return out.to_str();
}

str json_to_js_parse(const str& text) {
  text_buffer out;
  out.append("JSON.parse('", 12);
  const char* p = text.data();
  for (int32_t i = 0, n = text.length(); i < n; i++) {
    char c = p[i];
    if (c == '\r') continue;
    if (c == '\n' || c == '\'') out.push('\\');
    out.push(c);
  }
  out.append("')", 2);
  return out.to_str();
}
