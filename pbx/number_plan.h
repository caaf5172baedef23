// A global ("+") number in the form that a named numbering plan expects, as
// dial plans and trunks name it in their `glob` column.
//
// Only a number that begins with "+" changes. The plans (D is the number
// without its "+", CC the country code and AC the area code given):
//   "nanpa"   +1 -> the national number; else "011" D
//   "nanpa2"  +1 -> D; else "011" D
//   "aus"     +61 -> "0" and the national number; else "0011" D
//   "jpn"     +81 -> "0" and the national number; else "010" D
//   "no0"     D begins with CC -> D without CC; else "00" D
//   "row"     D begins with CC and AC -> the local number; with CC only ->
//             "0" and D without CC; else "00" D
//   "row2"    "00" D
//   "row3"    D begins with CC -> "0" and D without CC; else "00" D
//   "plus", "norewrite" -> unchanged; "noplus" -> D
// Any other name, and the empty one, choose by CC: "1" nanpa, "61" aus,
// "81" jpn, anything else (empty included) row3. Names and prefixes compare
// exactly (case matters).
//
// Pure: reads only its arguments, logs nothing, any thread.
#pragma once

#include "foundation/str.h"

str format_number_for_plan(const str& number, const str& plan, const str& country_code, const str& area_code);
