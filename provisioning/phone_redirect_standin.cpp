#include "provisioning/phone_redirect_standin.h"

std::vector<rps_request> rps_requests;

void rps_update_device(int32_t domain_id, const str& macs, bool add) {
  rps_requests.push_back({domain_id, macs, add});
}

void expire_mac_lease(const str&) {}
