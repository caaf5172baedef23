// Translations of the items of the web page files, by page file, item and
// language.
//
// Stand-in until the web interface exists: no translation tables are loaded,
// so every item is untranslated. Any thread.
#pragma once

#include "foundation/str.h"

// The translation of the item of that page file; empty when there is none.
str translate_text(const str& page_file, const str& item, const str& language);
