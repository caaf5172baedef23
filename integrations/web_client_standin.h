// Outgoing HTTP client connections (the web client) and plain TCP client
// connections (tunnels), each kept under a key in its own map.
//
// States of a web client: 0 idle, 1 resolving, 2 connecting, 3 request sent.
// States of a plain client: 0 none, 1 resolving, 2 connecting, 3 connected,
// 4 given up. Erasing an entry closes its connection.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/tcp_socket.h"
#include "foundation/timer.h"

struct webclient {
  str key;
  int32_t state = 0;
  tcp_socket socket;
  ip_endpoint remote;
  timer connection_timer;
  std::list<str> requests;  // the first one is being served
  str input;

  // The connection is established: sends the first pending request.
  void start_request(bool connected);
  void on_input(const str& data);
  // The server closed the connection: logs "%s: TCP disconnect" and sends a
  // pending request again on a new connection ("%s: Redo the request").
  void on_disconnect();
};

struct plain_client {
  str key;
  int32_t state = 0;
  tcp_socket socket;
  str input;

  void connected();
  void on_input(const str& data);
  void on_closed();  // "%s: Lost TCP connection"
};

extern std::map<str, webclient> webclient_connections;
extern std::map<str, plain_client> plain_client_connections;
