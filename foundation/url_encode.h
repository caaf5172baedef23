// URL encoding of the HTTP server, also behind the %r conversion of
// str::format: letters, digits, "_", "." and "-" are kept, every other byte
// becomes "%" and two lower-case hex digits (a blank is %20, never "+").
//
// Pure functions; any thread may call them.
#pragma once

#include "foundation/str.h"

class text_buffer;

str url_encode(const str& text);
void url_encode_append(const str& text, text_buffer& out);
