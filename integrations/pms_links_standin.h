// Hotel PMS links, by link number; each link starts with its socket
// (connected at start by uhll_connect_all).
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "foundation/tcp_socket.h"
#include "foundation/timer.h"

struct pms_link {
  tcp_socket socket;
  int32_t number = 0;
  timer reconnect_timer;
  str input;
};

extern std::map<int32_t, pms_link> pms_links;

void pms_on_input(pms_link& link, const str& data);
// Closes the link's socket, logs "PMS: Connection closed" and arms the
// reconnection 60 seconds later.
void pms_on_closed(pms_link& link);
