// Quoted strings and parameter lists of SIP and HTTP header values: quoting
// with backslash escapes, unquoting, the token test, the quote-state machine
// that the list scanners share, and lookups in lists of name=value elements
// separated by ";" or "," in which quoted values may hold the separator.
//
// Stateless functions on str; any thread may call them. token_chars is built
// during static initialisation and only read afterwards.
#pragma once

#include <cstdint>

#include "foundation/char_class.h"
#include "foundation/str.h"

// Where a scanner stands with respect to double quotes.
enum class quote_state : uint32_t {
  outside = 0,
  inside = 1,
  escape_outside = 2,  // just after a backslash outside quotes
  escape_inside = 3,   // just after a backslash inside quotes
};

// RFC 3261 token characters: alphanumerics and -.!%*_+`'~
extern const char_class token_chars;

// The text in double quotes; a backslash goes before every byte below 32 or
// above 126 and before each backslash and double quote.
str quote_string(const str& text);
// The text in double quotes with only backslash and double quote escaped.
str quote_plain(const str& text);
// The content of a quoted text (its first byte is taken as the opening quote)
// up to the closing quote; backslash-quote pairs become a quote, other
// backslash pairs are kept. Without a closing quote: the whole rest.
str unquote(const str& text);
// True when every byte is a token character (true for the empty text).
bool is_token(const str& text);

void quote_state_step(quote_state& state, char c);

// The value of the first element name=value whose name equals `name` in ASCII
// case, trimmed and unquoted; empty when there is none. Separators and "="
// inside quotes do not count.
str get_list_parameter(const str& list, const str& name, char separator);
// Element number index (from 0), trimmed, quotes kept; empty when the list is
// shorter.
str get_list_element(const str& list, uint32_t index, char separator);
