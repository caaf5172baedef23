// The server side's dispatch helpers that several down handlers share.
//
// Stand-in until the server-side dispatcher exists: the table of handlers
// of the down kinds, by kind number, and zip_pairs.
// Server side, srv_run_mutex held.
#pragma once

#include <utility>
#include <vector>

#include "foundation/str.h"

// Replaces the contents of pairs by (names[i], values[i]) for every index
// below the length of both lists, in order; extra entries are dropped.
void zip_pairs(std::vector<std::pair<str, str>>& pairs, const std::vector<str>& names,
               const std::vector<str>& values);

constexpr int down_kind_count = 88;

// Null entries: the kind has no server-side handler.
extern void (*down_handlers[down_kind_count])(const str& payload);
