// Turning a name or number typed into a form into the key under which it is
// stored and compared: separators go, a leading "+" stays, anything that is
// not a number is taken in lower case.
//
// Stand-in until the web server exists: the domain's global number form is
// not applied, so a long number without "+" keeps its digits as typed.
// Stateless; any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

str clean_phone_number(int32_t domain_id, const str& text);
