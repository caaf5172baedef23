// Quoting one field of a separated-values export, as spreadsheet programs
// read it back: a field holding the separator, a double quote, CR or LF is
// enclosed in double quotes with inner double quotes doubled.
//
// Stand-in until the web interface exists, doing just that. Stateless; any
// thread.
#pragma once

#include "foundation/str.h"

str csv_quote_field(const str& field, char separator);
