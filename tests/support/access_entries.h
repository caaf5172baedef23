// The transport-list entries of the access lists as plain rows, for tests
// of the code that adds them. Single-threaded tests only.
#pragma once

#include <vector>

#include "foundation/str.h"
#include "server/access_list.h"

struct listed_access_entry {
  str address;  // 4 or 16 bytes
  int32_t port;
  int32_t bits;
  int32_t list;      // access_transport 1 to 3
  int32_t duration;  // seconds left, 0 permanent
  bool permit;
  str comment;
};

// In list order (1, 2, 3), each in key order.
inline std::vector<listed_access_entry> listed_access_entries() {
  std::vector<listed_access_entry> out;
  const access_map* lists[] = {&auto_sip_udp, &auto_sip_tcp, &auto_http};
  for (int i = 0; i < 3; i++)
    for (auto& [prefix, entry] : *lists[i])
      out.push_back({prefix.address(), prefix.port, prefix.bits, i + 1,
                     const_cast<access_entry&>(entry).expiry.seconds_left(), entry.enabled, entry.comment});
  return out;
}
