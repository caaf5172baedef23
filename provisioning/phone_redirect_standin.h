// Telling the phone redirection service about plug-and-play phones that
// come and go, and dropping the DHCP lease of a phone nobody owns any more.
//
// Stand-in until phone provisioning and buttons exist: no request is sent
// (the requests are only recorded for the tests) and there is no lease table
// to change. Control side only.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

// macs: blank-separated MAC addresses; add false asks for removal.
void rps_update_device(int32_t domain_id, const str& macs, bool add);

struct rps_request {
  int32_t domain_id;
  str macs;
  bool add;
};
// Every request made, in order.
extern std::vector<rps_request> rps_requests;
// mac: the 6 raw bytes of the address.
void expire_mac_lease(const str& mac);
