// Client connections to external databases: MongoDB and MariaDB/MySQL.
//
// Each connection starts with its socket, which the control loop polls.
// Control side, ctrl_run_mutex held.
#pragma once

#include <list>

#include "foundation/str.h"
#include "foundation/tcp_socket.h"

struct mongodb {
  tcp_socket socket;
  str input;  // received bytes not yet taken as a whole reply

  void on_input(const str& data);
  // The server closed the connection: closes the socket, drops the pending
  // input and logs "MongoDB: Lost database connection".
  void on_closed();
};

struct mariadb {
  tcp_socket socket;
  str input;

  void on_input(const str& data);
  // The server closed the connection: closes the socket, so it leaves the
  // poll set.
  void on_closed();
};

extern std::list<mongodb> mongodb_connections;
extern std::list<mariadb> mariadb_connections;
