// Hex, base64 and message-text helpers: hexadecimal and base64 text of binary
// data, big-endian numbers of byte strings, splitting at a separator, and the
// framing of text messages that carry a header block (SIP and HTTP on
// streams).
//
// Stateless functions on str: no locks of their own, any thread may call
// them. Bad input gives an empty or partial result as stated per function;
// only the message framing reports an error.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

// Two digits per byte, high half first; lower-case unless `upper`.
str hex_encode(const str& bytes, bool upper);
// Pairs of hex digits (either case) to bytes; empty when any pair holds a
// non-digit; a last odd character is ignored.
str hex_decode(const str& text);
// The value of one hex digit (either case); -1 for any other character.
int hex_digit_value(unsigned char c);
// Seconds since 1970 as 8 lower-case hex digits.
str time_hex();

// The bytes read big-endian in 32-bit arithmetic (only the last four count).
uint32_t bytes_to_uint_be(const str& bytes);
// The n low bytes of value, most significant first; empty for n <= 0.
str uint_to_bytes_be(uint32_t value, int32_t n);

// RFC 4648 base64 with padding; CR LF between lines of groups_per_line
// four-character groups (no CR LF after the last group).
str base64_encode(const str& bytes, int32_t groups_per_line);
// Foreign characters are skipped, the first "=" ends the input, bits of an
// incomplete last byte are dropped.
str base64_decode(const str& text);
// The URL-safe alphabet ("-", "_"); "+", "/" and "=" are skipped.
str base64url_decode(const str& text);

bool has_four_numeric_fields(const str& text);
str dotted_quad_text(int32_t a, int32_t b, int32_t c, int32_t d);
str strip_trailing_slash(const str& path);

// The pieces between separators, sharing the text's buffer; the empty text
// gives one empty piece.
std::vector<str> split_str(const str& text, char separator);

// Framing of messages with a header block. Leading blank, tab, CR, LF and NUL
// bytes are skipped; the block ends with the first CR LF CR LF, CR CR or LF LF.
int32_t leading_blank_length(const str& text);
int32_t header_block_end(const str& text);  // index after the blank line; 0 when none
str message_headers(const str& text);
str message_body(const str& text);

// The first complete message of a stream buffer (header block plus
// Content-Length, or "l", bytes of body; no header means no body), without
// the leading blank bytes; empty while incomplete. A Content-Length that is
// not a plain decimal number that fits a str (negative, other characters, too
// large) cannot be framed: the result is empty, framing_error is set and one
// line is logged. The stream cannot be resynchronised after it.
str complete_message(const str& buffer, bool& framing_error);
str complete_message(const str& buffer);
// The same, and the value of the "Expect" header is stored into expect (left
// unchanged while the header block is incomplete).
str complete_message_expect(const str& buffer, str& expect, bool& framing_error);
str complete_message_expect(const str& buffer, str& expect);
