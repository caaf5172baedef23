// Look-ups that the routing of incoming calls makes on numbers: a trunk's
// national or local number in global form, the domain's emergency numbers
// and the language of a caller by the country prefix of the number.
//
// They read tables only and log nothing. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The number in global form by the trunk's numbering plan (`glob`) and its
// country and area codes; a trunk with neither code uses both codes of its
// domain.
str trunk_global_number(int32_t trunk, const str& number);

// The number is one of the domain's emergency numbers by the one rule that
// dialling and transfers use too: both sides cleaned, whole entries only.
bool is_emergency_number(int32_t domain, const str& number);

// For a "+" number, the language of the first `lang_patterns` word
// "prefix:language" whose prefix begins the digits after the "+" (in lower
// case); else the domain's lang_audio as it stands.
str caller_language(int32_t domain, const str& number);
