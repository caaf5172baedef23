// The ENUM domain name of a telephone number (RFC 6116), under which the
// send path looks up NAPTR records for a request URI whose user part is a
// number. A pure function; any thread may call it.
#pragma once

#include "foundation/str.h"

// The digits of number in reverse order, each followed by ".", then suffix
// unchanged. A "+" counts only as the first byte and is dropped; blanks,
// dashes, dots and brackets are skipped; any letter makes the number a name,
// which gives an empty text.
str enum_domain(const str& number, const str& suffix);
