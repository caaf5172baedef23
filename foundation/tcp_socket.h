// Stream sockets: tcp_listener (a listening port) and tcp_socket (one
// connection, accepted from a listener or opened to a peer).
//
// Both are handles of one pointer to a shared record with a plain reference
// count: copying a handle adds a reference, dropping one removes it, and the
// record with its descriptor goes away with the last reference. Accepted
// connections keep their listener's record referenced, so a listening
// descriptor stays open until the last connection accepted from it is gone.
// A connection may instead be carried inside a tunnel (an accepted tunnel
// connection by id, or the outgoing tunnel client by name); its output and
// its closing then go to the tunnel through the two hooks below, which the
// tunnels' owners set at start-up.
//
// The TLS a connection may carry is not part of it: the TLS state is kept by
// the code that accepts the connection, and tcp_connection::set_incoming,
// which marks that state, is defined with it in crypto/tls_connection.cpp.
//
// Descriptors are non-blocking. Output is queued and written as far as the
// socket takes it; the owner calls send with empty data to push out the rest.
//
// Threads: no locks. All handles of one record are used by one thread at a
// time (the control side, under ctrl_run_mutex). local_endpoint may call
// get_ip_adr, which takes the network-information mutex.
#pragma once

#include <cstddef>
#include <deque>

#include "foundation/ip_address.h"
#include "foundation/str.h"

struct tcp_listen_record {
  int fd = -1;
  int refs = 1;     // listener handles and accepted connections
  int backlog = 0;  // last value given to listen, 0 before the first
  int port = 0;     // the bound port when asked for port 0 over IPv4
  str address;      // 4 or 16 bytes, or empty
};

class tcp_listener {
 public:
  tcp_listener();                          // a new record
  explicit tcp_listener(std::nullptr_t);   // a null handle
  tcp_listener(const tcp_listener& other);
  tcp_listener& operator=(const tcp_listener& other);
  ~tcp_listener();

  // Opens, binds and listens on the port; an address of 16 bytes listens on
  // IPv6, anything else on IPv4 (empty or 255.255.255.255: 0.0.0.0).
  bool listen(int port, const str& address);
  void set_backlog(int backlog);  // clamped to 0..128
  str address() const;
  int fd() const;

  tcp_listen_record* record;
};

int listener_port(const tcp_listener& listener);

// Where the output of a tunnelled connection goes: data for the carried
// connection of the remote endpoint, empty data when it is closed. Set once
// at start-up by the tunnel server and the tunnel client; by default the
// output is dropped, as there is no tunnel to carry it.
extern void (*send_via_tunnel_server)(int tunnel_id, const ip_endpoint& remote, const str& data);
extern void (*send_via_tunnel_client)(const str& name, const ip_endpoint& remote, const str& data);

class tls;

struct tcp_connection {
  // Marks the TLS state an acceptor keeps for a new connection as the
  // accepting side; the handshake reads the mark.
  static void set_incoming(tls& state, bool incoming);

  int fd = -1;         // always -1 for a tunnelled connection
  int tunnel_id = 0;   // not 0: inside the accepted tunnel connection with this id
  str tunnel_name;     // not empty: inside the tunnel client under this name
  int refs = 0;
  std::deque<str> queue;  // output not yet taken into output
  str output;             // being written; its front goes out next
  tcp_listener listener{nullptr};  // null for outgoing connections
  ip_endpoint remote;
  ip_endpoint local;  // port 0 until first asked for
};

class tcp_socket {
 public:
  tcp_socket();  // a null handle
  tcp_socket(const tcp_socket& other);
  tcp_socket& operator=(const tcp_socket& other);
  // Accepts one connection from the listener; is_open tells whether one came.
  explicit tcp_socket(const tcp_listener& listener);
  static tcp_socket accept(const tcp_listener& listener) { return tcp_socket(listener); }
  ~tcp_socket();

  // Drops the current record and starts a non-blocking connection; the poll
  // loop reports it writable (or the first send or receive fails).
  void connect(const ip_endpoint& destination);
  void attach_tunnel(int tunnel_id, const ip_endpoint& remote, const ip_endpoint& local);
  void attach_tunnel_client(const str& name, const ip_endpoint& remote, const ip_endpoint& local);
  bool is_tunnelled() const;
  bool is_open() const;
  int fd() const;
  bool has_output() const;

  // What one read of at most 32768 bytes returns; empty at the end of the
  // stream, on an error, when nothing is waiting and for a tunnelled or null
  // connection (the poll events tell these apart).
  str receive();
  void append_output(const str& data);
  // Queues data and writes as much as the socket takes (at most 65536 bytes
  // per call). False for a null handle, a connection without descriptor or
  // tunnel, and a send error (the unsent output is then dropped).
  bool send(const str& data);
  void discard_output();
  ip_endpoint local_endpoint();
  ip_endpoint peer_address() const;
  void set_keepalive();
  // Drops this handle's reference and makes it null; the last one closes the
  // descriptor or tells the tunnel.
  void close();

  tcp_connection* conn;
};
