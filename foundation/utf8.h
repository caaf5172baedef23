// UTF-8 and case mapping: the validity test, encoding of one 16-bit code
// point, UCS-2 conversion, numeric character references and the case mapping
// behind str::to_lower and str::to_upper.
//
// Characters are 16-bit code points; four-byte sequences are validated but
// otherwise passed through or dropped whole. The decoders are forgiving: a
// malformed sequence is dropped or passed through, never reported.
//
// The case tables are constant and built at compile time, so every function
// here may be called from any thread at any time, static initialisers
// included.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Length of the well-formed UTF-8 sequence (RFC 3629) that begins at p, with
// `remaining` bytes readable from p (at least 1); 0 when none begins there.
int utf8_sequence_length(const unsigned char* p, int32_t remaining);

// True when the whole text is well-formed UTF-8 (true for the empty text).
bool is_valid_utf8(const str& text);

// The one to three UTF-8 bytes of the low 16 bits of code (surrogates are
// encoded like any other code).
str utf8_encode_char(int32_t code);
str utf8_encode_char_alt(int32_t code);

// Two bytes per decoded character, low byte first; four- to six-byte
// sequences are dropped, stray bytes pass as Latin-1.
str utf8_to_ucs2le(const str& text);
// UTF-8 of big-endian UCS-2; a last odd byte is paired with a 0 low byte.
str ucs2be_to_utf8(const str& bytes);
// Every multi-byte sequence replaced by "&#" decimal code ";".
str utf8_to_html_entities(const str& text);

// Case-mapped copies: one code point in, one code point out (the sharp s
// becomes one S). Codes above U+0587 keep their case; four-byte sequences are
// copied unchanged.
str utf8_to_upper(const str& text);
str utf8_to_lower(const str& text);

// A direct lookup table indexed by code point; codes at or beyond `size` map
// to themselves.
struct case_table {
  const uint16_t* entries;
  uint32_t size;
};
const case_table& upper_case_table();  // 1416 entries, U+0000 to U+0587
const case_table& lower_case_table();  // 1367 entries, U+0000 to U+0556

// Append the UTF-8 bytes of code mapped through table.
void upper_map_append(str& out, const case_table& table, uint32_t code);
void lower_map_append(str& out, const case_table& table, uint32_t code);
