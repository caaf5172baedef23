// uri: one SIP, SIPS, TEL or HTTP URI, kept as the text it was given and
// taken apart only when a field is first asked for.
//
// A URI that is only passed along is never parsed; one that was never changed
// writes out as its own text. After a setter the text is rebuilt from the
// fields on the next to_string, with percent-escaping by character class.
// Placeholders "{x-pre-...}" for the send path's local address data are
// copied through the escaper unchanged. CR and LF never leave to_string: they
// are escaped in escaped parts and dropped from the rest, so a URI cannot
// inject a header line.
//
// Ownership: a uri is a plain value owning its strings and lists; copies are
// independent. It has no lock of its own, and accessors parse (they write),
// so a uri that several threads reach needs its owner's lock for reads too.
// The character classes below are built before main and only read after.
#pragma once

#include <cstdint>

#include "foundation/char_class.h"
#include "foundation/str.h"

// One name and value pair of a parameter or header; a new pair has both empty.
struct uri_param {
  str name;
  str value;
};

// Ordered list of pairs with an element count; repeated names are kept and
// iteration runs in text order. Nodes never move, so a str in them is never
// relocated by copying bytes.
class uri_param_list {
 public:
  struct node {
    uri_param param;
    node* next;
    node* prev;
  };

  class iterator {
   public:
    explicit iterator(node* n) : n_(n) {}
    uri_param& operator*() const { return n_->param; }
    uri_param* operator->() const { return &n_->param; }
    iterator& operator++() {
      n_ = n_->next;
      return *this;
    }
    bool operator!=(const iterator& o) const { return n_ != o.n_; }
    bool operator==(const iterator& o) const { return n_ == o.n_; }

   private:
    node* n_;
  };

  uri_param_list() = default;
  uri_param_list(const uri_param_list& other);
  uri_param_list& operator=(const uri_param_list& other);
  ~uri_param_list() { clear(); }

  int32_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  uri_param& append(const str& name, const str& value);
  void remove(node* n);
  void clear();

  node* first() const { return head_; }
  node* last() const { return tail_; }
  iterator begin() const { return iterator(head_); }
  iterator end() const { return iterator(nullptr); }

  // First pair whose name equals name without regard to ASCII case.
  uri_param* find_nocase(const str& name) const;

 private:
  node* head_ = nullptr;
  node* tail_ = nullptr;
  int32_t count_ = 0;
};

class uri {
 public:
  str text;
  bool needs_parse;  // the fields below do not reflect text yet
  bool changed;      // a setter ran since text was made; rebuilt when written
  str scheme;        // as written, without the colon
  str user;          // percent-decoded
  str password;      // percent-decoded
  str host;          // as written; IPv6 references keep their brackets
  str port;          // digits as text; empty without a port
  uri_param_list parameters;
  uri_param_list headers;

  uri();  // empty, changed: writes out as the empty text
  explicit uri(const str& text);
  uri(const uri& other) = default;  // uri_copy
  uri& operator=(const uri& other) = default;

  static uri uri_from_fields(const str& scheme, const str& user, const str& host,
                             const str& port);

  uri& set(const str& text);
  void clear();

  void parse_if_needed() {
    if (needs_parse) parse();
  }
  void parse();

  // Accessors parse first and return copies.
  str get_scheme();
  str user_or_number();  // host for scheme "tel" (exact case), else user
  str get_password();
  str get_host();  // lower case
  str get_port();
  str host_port();  // lower-cased host, ":" and port when there is one
  bool has_parameter(const str& name);
  str get_parameter(const str& name);
  str get_header(const str& name);
  int32_t parameter_count();

  str to_string();  // does not parse
  bool is_empty() { return to_string().empty(); }
  bool operator==(uri& other);
  bool operator!=(uri& other) { return !(*this == other); }

  // Setters parse first, store the value unescaped and mark the uri changed.
  void set_scheme(const str& value);
  void set_user(const str& value);
  void set_host(const str& value);
  void set_port(const str& value);
  void set_parameter(const str& name, const str& value);
  void set_header(const str& name, const str& value);
  void clear_headers();
};

// Escaped copy: bytes outside the class become "%" and two upper-case hex
// digits; "{x-pre-...}" placeholders are copied unchanged.
str uri_escape(const str& text, const char_class& members);
// Percent-decoding in place: "%" and the two bytes after it become one byte.
void uri_unescape(str& text);
// 16 times the hex value of a plus that of b; non-hex characters count as 0.
unsigned char hex_pair_value(char a, char b);
// The text without CR and LF bytes (the same text when it holds none).
str strip_line_breaks(const str& text);

extern const char_class alphanum_chars;
extern const char_class alpha_chars;
extern const char_class digit_chars;
extern const char_class hex_chars;
extern const char_class unreserved_chars;
extern const char_class user_chars;
extern const char_class password_chars;
extern const char_class param_chars;
extern const char_class header_name_chars;
extern const char_class header_chars;
extern const char_class hostname_chars;
extern const char_class quoted_text_chars;

extern const str uri_placeholder_prefix;  // "{x-pre-"
