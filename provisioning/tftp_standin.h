// The TFTP server: its requests (read from tftp_sockets, which the listener
// code opens) and the running transfers, each with a socket of its own.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <list>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/udp_socket.h"

struct tftp_transfer {
  udp_socket socket;
  ip_endpoint peer;
  str file_name;
};

extern std::list<tftp_transfer> tftp_transfers;

// One request datagram from sender on a request socket.
void tftp_request(udp_socket& socket, const str& data, const ip_endpoint& sender);
// One datagram of a running transfer. A transfer that ends (finished, or an
// error packet) is removed from tftp_transfers here, so the reference dies.
void tftp_transfer_input(tftp_transfer& transfer, const str& data, const ip_endpoint& sender);
