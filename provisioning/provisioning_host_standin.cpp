#include "provisioning/provisioning_host_standin.h"

#include "foundation/ip_address.h"
#include "pbx/user_accessors.h"

void provisioning_host_for(str& host, int32_t domain, const str& address) {
  host = domain_name(domain);
  if (host.empty() && !address.empty()) host = ip_adr_to_string(address, true);
}
