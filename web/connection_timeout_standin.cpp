#include "web/connection_timeout_standin.h"

#include "web/websocket_send_standin.h"

void connection_raise_timeout(http_request& connection, int32_t seconds) {
  if (connection.protocol == websocket_protocol) return;
  set_idle_timeout(connection, seconds);
}
