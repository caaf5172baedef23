// The area-code table: named groups of number prefixes that dial-plan
// patterns refer to by name ("[berlin]" stands for every prefix of the area
// "berlin"). Filled from the web file "areacodes.xml" at start and again
// whenever that file is stored anew for the whole system.
//
// The maps are process-wide and only ever added to: a reload merges, so a
// prefix removed from the file stays until the process restarts. Control
// side only (start-up before the threads, later under ctrl_run_mutex), so
// they need no lock of their own.
#pragma once

#include <map>
#include <set>

#include "foundation/str.h"

// Area name (lower case) to its prefixes; each prefix held once.
extern std::map<str, std::set<str>> areacodes;
// Area name (lower case) to its description.
extern std::map<str, str> areadescr;

// Merges the areas of an XML text whose root element is "codes": each child
// "area" with its name, description and blank-separated prefixes. Text that
// is no such document changes nothing; an area without name or description
// is logged and skipped.
void load_area_codes(const str& text);

// The areas in name order, for listing.
const std::map<str, str>& area_code_descriptions();
