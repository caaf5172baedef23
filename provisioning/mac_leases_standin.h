// The provisioning MAC lease table: which MAC addresses (6 raw bytes) hold a
// lease, and the address (raw bytes) the lease was handed to.
//
// Stand-in until phone provisioning exists: there is no lease table, so no
// MAC holds a lease in the program; a test sets mac_lease_lookup to play
// the table. Control side only.
#pragma once

#include "foundation/str.h"

// Null in the program. Answers whether the MAC holds a lease and, when it
// does, sets address to the lease's raw address bytes.
extern bool (*mac_lease_lookup)(const str& mac, str& address);

bool has_mac_lease(const str& mac);
// Raw bytes of the address the MAC's lease was handed to; empty without lease.
str mac_lease_address(const str& mac);
