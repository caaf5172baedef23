// Telling the phone redirection service about plug-and-play phones that
// come and go, and dropping the DHCP lease of a phone nobody owns any more.
//
// Stand-in until phone provisioning and buttons exist: no request is sent
// (the requests only go to an observer that tests install) and there is no lease table
// to change. Control side only.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// macs: blank-separated MAC addresses; add false asks for removal.
void rps_update_device(int32_t domain_id, const str& macs, bool add);

struct rps_request {
  int32_t domain_id;
  str macs;
  bool add;
};
// Sees every request. Null in the program, which records nothing; a test
// sets it to observe the calls.
extern void (*rps_update_observer)(const rps_request& request);
// mac: the 6 raw bytes of the address.
void expire_mac_lease(const str& mac);
