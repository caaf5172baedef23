#include "provisioning/ua_profile_standin.h"

void (*ua_profile_observer)(const str& ip, const str& mac, const str& vendor, const str& model,
                            const str& version) = nullptr;

void provisioning_ua_profile(const str& ip, const str& mac, const str& vendor, const str& model,
                             const str& version) {
  if (ua_profile_observer) ua_profile_observer(ip, mac, vendor, model, version);
}
