// json_value: the reader of JSON text and a small compact writer.
//
// A text is parsed in one step into a tree of values; callers then ask typed
// questions about the members of an object (get_string, get_array, ...),
// which answer an empty value instead of failing. The reader is lenient: it
// takes single-quoted strings, trailing commas and extra backslash escapes,
// and at an error it keeps what it has read so far and logs one line per
// array or object that ends early. Nesting deeper than json_max_depth is
// refused the same way, so hostile input cannot exhaust the stack.
//
// Ownership: a json_value is a plain value owning its items and members; a
// child reached by reference lives as long as its parent is neither changed
// nor destroyed. A value is used by one thread; the two shared null
// fallbacks of get_object and get_array are read-only and any thread may see
// them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/str.h"

enum json_type : uint32_t {
  json_null = 0,
  json_number = 1,
  json_string = 2,
  json_bool = 3,
  json_array = 4,
  json_object = 5,
};

// Arrays and objects nested deeper than this end the parse as an error.
constexpr int json_max_depth = 256;

class json_value {
 public:
  json_value();
  explicit json_value(const str& text);
  json_value(const json_value& other);
  json_value(json_value&& other) noexcept;
  json_value& operator=(const json_value& other);
  json_value& operator=(json_value&& other) noexcept;
  ~json_value();

  json_type& type() { return type_; }
  json_type type() const { return type_; }
  std::vector<json_value>& items() { return items_; }
  const std::vector<json_value>& items() const { return items_; }
  std::map<str, json_value>& members() { return members_; }
  const std::map<str, json_value>& members() const { return members_; }

  // Compact JSON: no blanks, members in name order, numbers as integers.
  str to_string() const;

  // On an object: the member becomes a string holding text.
  void set_string(const str& name, const str& text);

  // Typed member getters; a missing member, one of another type, or a value
  // that is no object gives the fallback (empty text, 0, false, shared null).
  str get_string(const str& name) const;
  const json_value& get_object(const str& name) const;
  const json_value& get_array(const str& name) const;
  int32_t get_int(const str& name) const;
  int64_t get_int64(const str& name) const;
  bool get_bool(const str& name) const;
  bool is_string(const str& name) const;
  bool is_object(const str& name) const;
  bool is_array(const str& name) const;
  bool is_number(const str& name) const;
  bool is_bool(const str& name) const;

  // Replaces this value with the value parsed from text.
  void parse(const str& text);

  double number = 0;  // type json_number
  str text;           // type json_string, escapes resolved
  bool flag = false;  // type json_bool

 private:
  const json_value* member_of_type(const str& name, json_type t) const;

  json_type type_ = json_null;
  std::vector<json_value> items_;
  std::map<str, json_value> members_;
};

// The content of a quoted string token (quotes of either kind) with its
// escapes resolved; a text without a backslash shares the input's buffer.
str json_unquote(const str& quoted);

// "JSON.parse('...')" around the text: LF as backslash LF, CR dropped,
// single quotes backslash-escaped.
str json_to_js_parse(const str& text);
str js_escape_single_quotes(const str& text);
