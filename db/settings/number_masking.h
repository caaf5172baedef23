// Hiding the last digits of the other party's number in call lists shown to
// users. The callers decide whether masking applies (the domain's
// `lastdigits` switch) and how many digits (setting `last_digits`); this
// module only rewrites the party text.
//
// Pure function of its arguments; no state. Called on the control side.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The party (a SIP name-addr) with the last n characters of its number, and
// of a display name that ends in those same characters, replaced by "X".
// The number qualifies when it starts with "+" or is an integer of at least
// n + 3 characters; otherwise, and for n <= 0, the text comes back unchanged.
// A count larger than the number's length counts as that length, so the mask
// is never longer than the number it hides.
str mask_party_digits(const str& party, int32_t n);
