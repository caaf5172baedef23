#include "provisioning/phone_redirect_standin.h"

void rps_update_device(int32_t, const str&, bool) {}

void expire_mac_lease(const str&) {}
