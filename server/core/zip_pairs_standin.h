// Pairing of the repeated user-name and password fields of a message.
//
// Stand-in until the server's dispatch helpers exist. Pure; any thread.
#pragma once

#include <utility>
#include <vector>

#include "foundation/str.h"

// Replaces pairs by (names[i], values[i]) for every i both lists reach.
void zip_pairs(std::vector<std::pair<str, str>>& pairs, const std::vector<str>& names,
               const std::vector<str>& values);
