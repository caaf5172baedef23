// udp_socket: the system's one datagram socket.
//
// A udp_socket owns one non-blocking descriptor for IPv4 or IPv6 (decided by
// the length of the address it is opened with), bound to an address and port,
// with a current destination for sending. Owners poll fd() and call receive
// while it returns true; nothing here blocks.
//
// Ownership: the object owns its descriptor and closes it when it is closed or
// destroyed. A copy does not duplicate the descriptor, so only closed sockets
// are copied; an open socket moves to another object with take().
//
// Threads: no locks. One thread at a time per socket; the owner provides the
// exclusion. local_endpoint_for calls get_ip_adr, which takes the
// network-information mutex.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/ip_address.h"
#include "foundation/str.h"

// Descriptor helpers shared with the TCP sockets.
inline bool is_valid_fd(int fd) { return fd >= 0; }
void set_nonblocking(int fd);

// The type-of-service byte (0..224) for a DSCP name (cs0-cs7, af11-af43, ef)
// or a number; 0 for anything else.
int tos_from_name(const str& word);

class udp_socket {
 public:
  udp_socket();
  // Copies everything but the cache and shares the descriptor number: for
  // closed sockets only.
  udp_socket(const udp_socket& other);
  udp_socket& operator=(const udp_socket& other) = delete;
  ~udp_socket();

  // Closes this socket and moves the other's descriptor, endpoints and cache
  // here, leaving the other closed.
  void take(udp_socket& other);
  void close();

  // Binds to the address (4 or 16 bytes; empty, other lengths and
  // 255.255.255.255 mean 0.0.0.0) and the port (0: any free port). Without
  // report, failures to bind are not logged. A bad port leaves the socket as
  // it was; any other failure leaves it closed.
  bool open(int port, const str& address, bool report);
  // An IPv4 socket on 0.0.0.0 that may send and receive broadcasts.
  bool open_broadcast(int port);

  // One datagram. False when nothing is waiting or the socket cannot be read
  // (closed, not a socket...), so a read loop ends; true with the datagram
  // and its sender, or true with empty data after an error that the next read
  // does not repeat (an ICMP report, an interrupted call). Callers loop while
  // true and skip empty data.
  bool receive(str& data, ip_endpoint& source);
  bool receive(str& data, ip_endpoint& source, char* buffer, int size);

  bool set_destination(const ip_endpoint& to);
  // One datagram to the destination; false for empty data, a destination
  // port of 0 or a send that did not take every byte. Never logs.
  bool send(const str& data);
  bool send(const str& data, int length);  // the first length bytes
  bool send_bytes(const void* bytes, int length);

  void set_tos(const str& word);
  void set_multicast_ttl(uint8_t ttl);
  // Group and interface are 4-byte addresses; an empty interface means any.
  void join_multicast(const str& group, const str& interface_address);

  const ip_endpoint& local_endpoint() const { return local; }
  int local_port() const { return local.port; }
  // The local endpoint to write into messages for that destination: the bound
  // endpoint, or for a socket bound to an any address the address the
  // destination sees (cached per destination address while the socket is open).
  const ip_endpoint& local_endpoint_for(const ip_endpoint& to);
  int fd() const { return fd_; }
  bool is_open() const { return is_valid_fd(fd_); }

  bool is_ipv6;
  int fd_;
  ip_endpoint destination;
  ip_endpoint local;
  std::map<str, ip_endpoint> local_cache;
};
