// The listening TCP sockets of the control side (bound_ports).
//
// bound_ports is kept by the listener code (http_set_port) and read by the
// control loop, connection acceptance and the port queries, all on the
// control side with ctrl_run_mutex held. An accepted HTTP connection takes
// its socket from its listener entry, so the layer rules (cmake/layers.txt)
// open this header to the control half.
#pragma once

#include <cstdint>
#include <list>

#include "foundation/str.h"
#include "foundation/tcp_socket.h"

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
