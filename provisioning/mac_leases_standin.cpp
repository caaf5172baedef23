#include "provisioning/mac_leases_standin.h"

bool (*mac_lease_lookup)(const str& mac, str& address) = nullptr;

bool has_mac_lease(const str& mac) {
  str address;
  return mac.length() == 6 && mac_lease_lookup && mac_lease_lookup(mac, address);
}

str mac_lease_address(const str& mac) {
  str address;
  if (mac.length() != 6 || !mac_lease_lookup || !mac_lease_lookup(mac, address)) return str();
  return address;
}
