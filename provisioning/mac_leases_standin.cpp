#include "provisioning/mac_leases_standin.h"

bool (*mac_lease_hook)(const str& mac) = nullptr;

bool has_mac_lease(const str& mac) {
  if (mac.length() != 6) return false;
  return mac_lease_hook != nullptr && mac_lease_hook(mac);
}
