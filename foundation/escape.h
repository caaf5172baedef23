// Escapes for XML and JSON text: the %m and %j conversions of str::format,
// the XML document writer and the JSON writer put every text they emit
// through these.
//
// Pure functions of their argument: no state, any thread may call them. A text
// that needs no escaping comes back as a copy that shares its buffer.
#pragma once

#include "foundation/str.h"

class text_buffer;

// Apostrophe, double quote, ampersand, less-than and greater-than become
// &apos; &quot; &amp; &lt; &gt;; every other byte is kept.
str xml_escape(const str& text);

// The text escaped for use between the double quotes of a JSON string (the
// quotes are not added). Well-formed UTF-8 sequences and the bytes 32 to 127
// are kept; a byte that begins no well-formed sequence is written as \u00XX of
// its value (read as Latin-1), so one stray byte never spoils the rest.
str json_escape(const str& text);

// Every byte read as one Latin-1 character: bytes 32 to 126 are kept, the
// rest is escaped (\b \f \n \r \t, \" \\ or \u00XX).
str json_escape_latin1(const str& text);

// Appending forms for writers that build a larger text.
void xml_escape_append(const str& text, text_buffer& out);
void json_escape_append(const str& text, text_buffer& out);
