// The in-memory access list built from table accesslist: one address
// prefix per row, with its flag and the row it came from.
//
// Stand-in until the access-list subsystem keeps prefixes: the entries are
// only recorded, by row id, and nothing consults them. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/ip_address.h"

struct accesslist_entry {
  ip_endpoint endpoint;
  int32_t bits = 0;  // prefix length over the address and the 16-bit port
  bool flag = false;
};

// Row id of table accesslist -> its entry; a row entered again replaces it.
extern std::map<int32_t, accesslist_entry> accesslist_entries;

void accesslist_add_entry(const ip_endpoint& endpoint, int32_t bits, bool flag, int32_t row);
