#include "web/websocket_send_standin.h"

#include "web/http_connection_standin.h"

void (*websocket_send_observer)(uint32_t connection, const str& text) = nullptr;

void websocket_send_text(http_request& connection, const str& text) {
  if (websocket_send_observer) websocket_send_observer(connection.id, text);
}
