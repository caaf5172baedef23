// Control-side posts that ask the server side to delete a file or drop a
// trunk object.
//
// Stand-in until the message bus carries them: each post is only recorded,
// in order, so that callers can be checked. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

struct posted_file_deletion {
  int32_t domain;
  str file;
};

// Every deletion posted since the last clear, oldest first.
extern std::vector<posted_file_deletion> posted_file_deletions;
extern std::vector<str> posted_trunk_deletions;

void post_delete_file(int32_t domain, const str& file, bool flag);
void post_delete_trunk(const str& trunk_id);
