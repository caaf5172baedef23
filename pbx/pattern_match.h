// Dial-string patterns: does a text (an extension number, a caller's number,
// an account name) match a pattern that an administrator typed?
//
// Elements: "?" one character, "$" one dialable character (0-9 # * + -),
// "*" any run, "%" any run of dialable characters (shortest first, never
// across a character that is not dialable), "[...]" a class of single
// characters and ranges a-b running to the first "]", "\c" the character c,
// anything else itself. The match is anchored at both ends and compares
// bytes (unsigned, so bytes above 127 sort after ASCII in ranges).
//
// Malformed pieces match nothing from where they stand: a "[" without "]",
// an empty class "[]", and a range whose high end is missing or not above
// its low end (reached before a member admitted the character). A "\" that
// ends the pattern stands for the end of the text.
//
// Pure function of its arguments; any thread, no lock, no allocation for
// the short patterns and names it meets in routing.
#pragma once

#include "foundation/str.h"

// Subject first, pattern second. An empty pattern matches only an empty
// text. Garbage is bounded rather than matched: a pattern longer than
// max_pattern_length bytes matches nothing, and so does a pattern with "%"
// whose length times the text's passes four million.
bool pattern_match(const str& text, const str& pattern);

constexpr int32_t max_pattern_length = 1024;
