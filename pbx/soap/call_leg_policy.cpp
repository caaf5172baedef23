#include "pbx/soap/call_leg_policy.h"

#include "bus/soap_queues.h"
#include "pbx/call_expiry.h"

void post_call_leg_policy(bool accept, bool from_trunk, int32_t domain_id, const str& call_id,
                          const str& auth_addresses, const str& realm, const credential_pairs& pairs) {
  int32_t max_duration = accept ? get_max_call_duration(domain_id) : 0;
  kadmel_post(build_call_leg_policy(accept, from_trunk, domain_id, max_duration, call_id, auth_addresses, realm,
                                    pairs));
}
