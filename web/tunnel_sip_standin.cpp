#include "web/tunnel_sip_standin.h"

void (*tunnel_udp_send_observer)(int32_t tunnel, const ip_endpoint& inner, const ip_endpoint& destination) = nullptr;

void tunnel_udp_send(int32_t domain, int32_t port, int32_t tunnel, const str& fields, const ip_endpoint& inner,
                     const ip_endpoint& destination, const str& media_port) {
  (void)domain;
  (void)port;
  (void)fields;
  (void)media_port;
  if (tunnel_udp_send_observer) tunnel_udp_send_observer(tunnel, inner, destination);
}
