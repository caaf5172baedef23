// Whether provisioning currently holds a lease for a phone's MAC address.
//
// Stand-in until the DHCP and provisioning lease table exists: no MAC has a
// lease unless a test installs mac_lease_hook (null in the program). Control
// side only (ctrl_run_mutex held).
#pragma once

#include "foundation/str.h"

// Answers in place of the missing lease table; null in the program.
extern bool (*mac_lease_hook)(const str& mac);

// mac: the 6 raw bytes of the address.
bool has_mac_lease(const str& mac);
