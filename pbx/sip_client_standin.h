// Outgoing SIP connections over TCP and TLS, by remote endpoint. Several
// connections to one endpoint are told apart by the name each was made with.
//
// This version keeps the connection state the control loop serves; the SIP
// processing of received bytes joins it with the trunks and SIP transport.
// Control side, ctrl_run_mutex held.
#pragma once

#include <map>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/tcp_socket.h"

struct sip_client {
  tcp_socket socket;
  ip_endpoint remote;
  str name;  // the name it was created with
  bool tls = false;
  bool connected = false;
  bool closed = false;

  bool wants_read() const { return !closed; }
  bool wants_write() const;
  bool is_closed() const { return closed; }
  // One read; a read that returns nothing marks the connection closed.
  void receive();
};

// Orders endpoints by address bytes, then port.
struct ip_endpoint_less {
  bool operator()(const ip_endpoint& a, const ip_endpoint& b) const {
    if (a.address != b.address) return a.address < b.address;
    return a.port < b.port;
  }
};

extern std::multimap<ip_endpoint, sip_client, ip_endpoint_less> sip_client_table;
