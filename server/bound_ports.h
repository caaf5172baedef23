// The listening TCP sockets of the control side (bound_ports) and the idle
// time-outs of the connections accepted on them.
//
// bound_ports is kept by the listener code (http_set_port) and read by the
// control loop, connection acceptance and the port queries, all on the
// control side with ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <list>

#include "foundation/str.h"
#include "foundation/tcp_socket.h"

struct http_request;

// Listener kinds: the protocol every connection accepted on it speaks.
enum listener_kind : int32_t {
  listener_http = 0,  // with TLS: HTTPS
  listener_ftp = 3,
  listener_ftp_data = 4,
  listener_ldap = 5,  // with TLS: LDAPS
  listener_sip = 7,   // SIP over TCP, with TLS over TLS
};

struct bound_port {
  tcp_listener socket;  // null once the socket is gone
  str address;          // the bound local address, raw: 4 bytes IPv4, 16 IPv6
  bool tls = false;
  int32_t kind = listener_http;
};

// In order of opening. Removing an entry closes its socket once no accepted
// connection refers to it any more.
extern std::list<bound_port> bound_ports;

// Raises a connection's idle time-out to seconds (never lowers it) and
// re-arms its idle timer; 0 keeps the time-out and only re-arms.
void set_idle_timeout(http_request& connection, int32_t seconds);
void restart_idle_timer(http_request& connection);
