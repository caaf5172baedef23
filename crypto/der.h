// Reading ASN.1 DER (X.690) without a schema: each call takes one element
// off the front of a buffer and returns its content, and a caller walks a
// nested structure by taking elements from a returned content in turn.
// Asking for an optional element by its tag leaves an element of another
// tag where it is, so absent fields simply read as empty.
//
// The reader never reads past its buffer. An element whose header is not
// valid DER (indefinite or non-minimal length, more than four length bytes,
// a high tag number) or whose length exceeds what remains is refused: the
// content comes back empty and the buffer is emptied, so every walk over
// broken input ends. Contents and remainders share the input's bytes.
//
// Pure functions on the caller's strings; any thread may call them.
#pragma once

#include <cstdint>

#include "foundation/str.h"

enum der_tag : uint32_t {
  der_boolean = 0x01,
  der_integer = 0x02,
  der_bit_string = 0x03,
  der_octet_string = 0x04,
  der_null = 0x05,
  der_oid = 0x06,
  der_utf8_string = 0x0C,
  der_printable_string = 0x13,
  der_t61_string = 0x14,
  der_utc_time = 0x17,
  der_generalized_time = 0x18,
  der_sequence = 0x30,
  der_set = 0x31,
  der_context_0 = 0xA0,  // constructed [0]
  der_context_3 = 0xA3,  // constructed [3]
};

// Zero bytes in front of the element are dropped first (a BIT STRING's
// unused-bits byte before the key or signature it wraps goes this way).
// Then: fewer than two bytes, or a tag other than expected (the string
// tags of der_is_string_tag count as one), give empty content and leave the
// buffer; otherwise the element is taken off the buffer.
str der_take(str& buffer, uint32_t expected_tag);
// The next element whatever its tag; tag 0 and empty content when nothing
// could be read.
void der_next(str& buffer, uint32_t& tag, str& content);
// UTF8String, PrintableString, UTCTime and GeneralizedTime.
bool der_is_string_tag(uint32_t tag);
// Bytes of the element at the very start of the buffer (header and
// content); 0 when no well-formed element starts there.
int32_t der_element_size(const str& buffer);
