// The listener list and the idle time-out helpers over the HTTP server's
// connection time-out.
#include "server/bound_ports.h"

#include "web/http_connection_standin.h"

std::list<bound_port> bound_ports;

void set_idle_timeout(http_request& connection, int32_t seconds) {
  set_connection_timeout(connection, seconds * 1000, false);
}

void restart_idle_timer(http_request& connection) { set_idle_timeout(connection, 0); }
