// No server-side trunks yet: discoveries reach only the test observer.
#include "server/trunk_discovery_standin.h"

void (*trunk_discovery_observer)(const str& event) = nullptr;

void add_to_trusted(const str& trunk_key, const transport_type& transport, const ip_endpoint& address) {
  if (trunk_discovery_observer)
    trunk_discovery_observer(str("trusted ") + trunk_key + str(" ") +
                             transport_endpoint_to_string(transport, address));
}

void add_to_inbound(const str& trunk_key, const str& text) {
  if (trunk_discovery_observer) trunk_discovery_observer(str("inbound ") + trunk_key + str(" ") + text);
}

void finish_trusted_address(const str& trunk_key) {
  if (trunk_discovery_observer) trunk_discovery_observer(str("finish ") + trunk_key);
}
