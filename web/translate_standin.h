// Translations of the items of the web page files, by page file, item and
// language.
//
// Stand-in until the web interface exists: no translation tables are loaded;
// an item is translated only when a test has put it into `translations`.
// Control side (the map has no lock).
#pragma once

#include <map>

#include "foundation/str.h"

// "<page file>/<item>/<language>" -> text; empty unless a test fills it.
extern std::map<str, str> translations;

// The translation of the item of that page file; empty when there is none.
str translate_text(const str& page_file, const str& item, const str& language);
