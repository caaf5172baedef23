// name_addr: the value of a SIP address header (From, To, Contact, Refer-To,
// P-Asserted-Identity...): an optional display name, a uri in angle brackets
// or bare, the tag and further header parameters.
//
// Like uri it keeps its text, takes it apart on first access, and rebuilds
// the text from its fields only when written out after a setter ran. The
// parameters after a bare URI belong to the name-addr, not to the URI. The
// writer never lets CR or LF through, and quotes a display name or a
// parameter value that cannot stand bare in a header.
//
// Ownership: a plain value owning its fields. No lock of its own, and every
// accessor may parse, so a name_addr that several threads reach is guarded
// by its owner's lock for reads as well.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "foundation/uri.h"

class name_addr {
 public:
  str text;
  str display_name;  // without quotes and escapes
  ::uri uri;
  str tag_value;
  uri_param_list parameters;  // header parameters other than the tag
  bool bracketed;             // parsed from name-addr form (quoted name or "<")
  bool quoted;                // the display name is written in double quotes
  bool needs_parse;
  bool changed;

  name_addr();  // empty, as after clear
  explicit name_addr(const str& text);
  explicit name_addr(const ::uri& u);  // from a URI: written bare until it has a display name
  name_addr(const name_addr& other) = default;  // name_addr_copy
  name_addr& operator=(const name_addr& other) = default;

  static name_addr name_addr_uri(const ::uri& u) { return name_addr(u); }
  name_addr& assign(const name_addr& other) { return *this = other; }

  name_addr& set(const str& text);
  void clear();
  void parse_if_needed() {
    if (needs_parse) parse();
  }

  // Accessors parse first. A change made through get_uri does not mark the
  // name-addr changed: compose shows it, to_string only after a setter ran.
  ::uri& get_uri();
  str& get_display_name();
  str& tag();
  str get_parameter(const str& name);  // "tag" is read with tag()

  void set_display_name(const str& value);
  void set_uri(const ::uri& value);
  void set_tag(const str& value);  // empty removes the tag
  void set_parameter(const str& name, const str& value);
  void clear_parameters();  // the parameters behind the URI; display name, URI and tag stay

  str compose();    // always the angle-bracket form; not stored
  str to_string();  // stored text, rebuilt once after a change

  void add_parameter(const str& name, const str& value);

 private:
  void parse();
};

// RFC 3261 token characters.
bool is_token_char(char c);

// Splits a name-addr text into its display name, whether that was quoted,
// the URI's text and the parameter text; true for name-addr form.
bool name_addr_split(const str& text, str& display_name, bool& quoted, str& uri_text,
                     str& parameter_text);

// The display name as written: in double quotes with escapes when needed.
str display_name_text(const str& name, bool quoted);

extern const str name_addr_tag_prefix;  // ";tag="
