#include "server/trunk_standin.h"

int32_t (*server_trunk_number_hook)(const str& trunk_key) = nullptr;
void (*trunk_trusted_address_observer)(const str& trunk_key, const transport_type& transport,
                                       const ip_endpoint& address) = nullptr;
void (*trunk_registration_state_observer)(const str& trunk_key, int32_t state) = nullptr;

int32_t server_trunk_number(const str& trunk_key) {
  if (!server_trunk_number_hook) return -1;
  return server_trunk_number_hook(trunk_key);
}

void trunk_add_trusted_address(const str& trunk_key, const transport_type& transport,
                               const ip_endpoint& address) {
  if (trunk_trusted_address_observer) trunk_trusted_address_observer(trunk_key, transport, address);
}

void trunk_set_registration_state(const str& trunk_key, int32_t state) {
  if (trunk_registration_state_observer) trunk_registration_state_observer(trunk_key, state);
}
