// Dial-string patterns: does a text (an extension number, a caller's number,
// an account name) match a pattern that an administrator typed?
//
// Elements: "?" one character, "$" one dialable character (0-9 # * + -),
// "*" any run, "%" any run of dialable characters, "[...]" a class of
// single characters and ranges a-b, "\c" the character c, anything else
// itself. The match is anchored at both ends and compares bytes.
//
// Stand-in until call routing exists. Pure function; any thread.
#pragma once

#include "foundation/str.h"

// Subject first, pattern second. An empty pattern matches only an empty
// text; a malformed class or range matches nothing from where it stands.
bool pattern_match(const str& text, const str& pattern);
