// SMTP client connections, one per destination address text ("adr"), and
// the queue of e-mails waiting to be sent.
//
// States: 0 idle, 1 resolving, 2 connecting, 3 and above in the SMTP
// exchange. Erasing an entry closes its connection.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "foundation/tcp_socket.h"
#include "foundation/timer.h"

struct email_client {
  str adr;
  int32_t state = 0;
  tcp_socket socket;
  timer retry_timer;
  str input;

  // Idle, and no queued mail has this client's adr.
  bool can_close() const;
  // Begins delivering the queued mail of this adr.
  void start();
  // The TCP connection is established.
  void connected();
  void on_input(const str& data);
  // The server closed the connection: back to idle, retried 60 s later.
  void on_closed();
};

extern std::map<str, email_client> email_connections;

// The mail queue is the on-disk table emails (db/schema/tables.h); column
// "adr" holds the destination of each mail, the lowest row id is sent first.
