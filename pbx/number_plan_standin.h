// A global ("+") number in the form that a named numbering plan expects,
// as dial plans and trunks name it in their `glob` column.
//
// Stand-in until the numbering plans exist: "plus" and "norewrite" keep the
// number, "noplus" drops the "+", "nanpa"/"nanpa2" drop "+1" at home and
// write "011" abroad, "row"/"row2"/"row3" write "0" and the national number
// at home and "00" abroad ("no0" the national number alone); an empty or
// other plan chooses NANPA for country code 1 and "row" elsewhere. Pure.
#pragma once

#include "foundation/str.h"

str format_number_for_plan(const str& number, const str& plan, const str& country_code, const str& area_code);
