#include "web/tunnel_server.h"

// No tunnel connections are accepted yet, so no id is known.
void tunnel_server_send(int, const ip_endpoint&, const str&) {}
