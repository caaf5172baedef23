// The server side's trunks, by trunk id text.
//
// Stand-in until the server's trunk table exists: a trunk holds only whether
// its media use ICE. Filled by tests; used under srv_run_mutex.
#pragma once

#include <map>

#include "foundation/str.h"

struct trunk {
  bool ice = false;  // the trunk's calls offer SRTP with ICE
};

extern std::map<str, trunk> trunk_table;
