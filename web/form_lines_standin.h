// Decoding of form data into lines of name, colon and value.
//
// Stand-in until the HTTP server's form handling exists; stateless, any
// thread.
#pragma once

#include "foundation/str.h"

// "+" becomes a blank unless keep_plus, "&" a line feed, "=" a colon, "%"
// and two hexadecimal digits the byte they give (a "%" not followed by two
// hexadecimal digits is copied); every other byte is copied.
str form_to_lines(const str& text, bool keep_plus);
