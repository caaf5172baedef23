#include "web/tunnel_server_standin.h"

// No tunnel connections are accepted yet, so no id is known.
void tunnel_server_send(int, const ip_endpoint&, const str&) {}
