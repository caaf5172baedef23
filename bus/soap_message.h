// The internal message format: every message between the control side and
// the server side is a sequence of tag-length-value fields.
//
// A field is one tag byte, a 24-bit big-endian payload length and the
// payload. A posted message is one outer field whose tag is the message kind
// and whose payload is the kind's inner fields. Payloads are raw bytes, signed
// or unsigned decimal text, "true"/"false", or nested fields read with the
// same parser. Integers travel as text so that every value is read the same
// way.
//
// Pure functions over values; any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Longest payload one field can carry: the length field is 24 bits wide.
constexpr int32_t soap_max_payload = 0xFFFFFF;

// One field: the low 8 bits of tag, the length, the payload. A payload too
// long for the length field is logged and replaced by an empty one, so the
// message that carries it stays readable.
str soap_tlv(int32_t tag, const str& payload);
// The same field appended to out in place, for builders of long sequences.
void soap_append_tlv(str& out, int32_t tag, const str& payload);
str soap_tlv_int(int32_t tag, int32_t value);
str soap_tlv_unsigned(int32_t tag, uint32_t value);
str soap_tlv_bool(int32_t tag, bool flag);
str soap_tlv_cstr(int32_t tag, const char* text);

// Takes the first field off the front of message. False, with tag and value
// untouched, when the message is empty. Never fails otherwise: a length that
// runs past the end yields the bytes that are there and an empty rest. The
// value and the rest share the message's buffer.
bool soap_next_tlv(str& message, int32_t& tag, str& value);

// Reads a boolean payload: only the exact text "true" is true.
inline bool soap_bool(const str& value) { return value.equals_cstring("true"); }

// Drops an XML namespace prefix from an element name: the second
// ':'-separated field when it is not empty, else the whole name
// ("env:Body" -> "Body", "Body" -> "Body", "a:b:c" -> "b").
str after_colon(const str& name);
