#include "provisioning/phone_redirect_standin.h"

void (*rps_update_observer)(const rps_request& request) = nullptr;

void rps_update_device(int32_t domain_id, const str& macs, bool add) {
  if (rps_update_observer) rps_update_observer({domain_id, macs, add});
}

void expire_mac_lease(const str&) {}
