#include "web/translate_standin.h"

str translate_text(const str&, const str&, const str&) { return str(); }
