#include "integrations/tunnel_client_standin.h"

#include "foundation/log.h"

void (*tunnel_client_observer)(const char* action, const str& host, int32_t port) = nullptr;

// No tunnel client runs yet: there is no far end to tell.
void tunnel_client_send(const str&, const ip_endpoint&, const str&) {}

void start_tunnel_client(const str& host, int32_t port) {
  if (host.empty()) {
    if (should_log(log_cat_webclient, 2))
      log_add_message_global(log_cat_webclient, 2, 0, str("Tunnel: Address is empty"), empty_str);
    return;
  }
  if (tunnel_client_observer) tunnel_client_observer("start", host, port);
}

void stop_tunnel_client(const str& host, int32_t port) {
  if (tunnel_client_observer) tunnel_client_observer("stop", host, port);
}
