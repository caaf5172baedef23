#include "web/websocket_users_standin.h"

void (*on_websocket_send_to_user)(int32_t account, const str& json) = nullptr;

void websocket_send_to_user(int32_t account, const str& json) {
  if (on_websocket_send_to_user) on_websocket_send_to_user(account, json);
}
