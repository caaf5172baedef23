#include "integrations/tunnel_client_standin.h"

// No tunnel client runs yet: there is no far end to tell.
void tunnel_client_send(const str&, const ip_endpoint&, const str&) {}
