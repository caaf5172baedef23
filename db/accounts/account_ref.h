// An account found through one of its aliases: the user id and the alias row
// id, both 0 for none. A plain value; any thread.
#pragma once

#include <cstdint>

struct account_ref {
  int32_t user = 0;   // users row
  int32_t alias = 0;  // user_alias row
};

inline void int_pair_init(account_ref& ref) { ref = account_ref(); }
