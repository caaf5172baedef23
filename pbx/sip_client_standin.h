// Outgoing SIP connections over TCP and TLS, by remote endpoint. Several
// connections to one endpoint are told apart by the name each was made with.
//
// Stand-in until the trunks and the SIP transport exist: the connection
// state the control loop serves, without a pending queue, without TLS and
// without SIP processing of received bytes. Control side, ctrl_run_mutex
// held.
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

// The connection's writable event: connects it when needed, marks a TCP
// connection connected on its first writable event and writes out what its
// socket still holds (no packets are ever queued here). A TLS connection is
// closed with a log line, since no TLS client state exists to start its
// handshake with.
void send_sip_tcp(sip_client& client);
