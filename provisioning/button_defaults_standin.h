// Model defaults that a button template carries for its domain.
//
// Stand-in until phone buttons exist: the texts are kept in a plain map
// for the tests. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "foundation/str.h"

// (domain id, template row id) -> defaults text.
extern std::map<std::pair<int32_t, int32_t>, str> button_defaults;

// Sets the template's defaults for the domain; an empty text removes them.
void set_button_defaults(int32_t domain, int32_t template_row, const str& defaults);
