// A number as a carrier writes it in its numbering plan (a trunk's `glob`:
// "nanpa", "aus", "row", "noplus", "no0", ...), brought into the global
// form "+", country code, national number, so that numbers from different
// carriers compare with each other and with the stored ones.
//
// A number beginning with "+", one with a character other than digits and
// the separators ". - ( )" and blank, and one of fewer than 6 digits come
// back unchanged, and so does a number that no rule of its plan takes. A
// converted number is built from the digits alone.
//
// Pure apart from what the country rules of other plan names read; control
// side, or any thread through the trunk look-up's hook (no domain there).
#pragma once

#include <cstdint>

#include "foundation/str.h"

str global_number_for_plan(int32_t domain, const str& number, const str& plan, const str& country_code,
                           const str& area_code);

// The trunk look-up's form: no domain, so a plan outside the table without
// a country code leaves the number unchanged.
str global_number_for_trunk_plan(const str& number, const str& plan, const str& country_code,
                                 const str& area_code);
