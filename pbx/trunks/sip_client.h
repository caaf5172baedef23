// Outgoing SIP connections over TCP and TLS. When the server side sends a
// packet over TCP or TLS that names no connection, the control side opens
// one itself and keeps it for what follows: one connection per remote
// endpoint and domain, shared by every trunk and call that sends there.
//
// The table owns its records from creation to removal; removing a record
// closes its socket and drops its queued packets and unframed input. The
// writing of queued packets (send_sip_tcp) belongs to the SIP transmission
// (pbx/sip_transmit/sip_sending.h); the control thread's loop polls and
// services the table (app/poll_loop.cpp).
//
// Control side only: every function here runs with ctrl_run_mutex held and
// takes no lock itself.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/tcp_socket.h"

class tls;

// Unframed input a connection may hold, as on accepted SIP connections: a
// peer that sends more without completing a message is cut off.
constexpr int32_t sip_client_input_limit = 65536;

// One packet waiting for its connection, as the server side built it; it is
// rendered for the connection's own local address only when it is written.
struct queued_packet {
  int32_t domain_id = 0;
  int32_t port_index = 65536;  // call leg; outside 0-1023 for none
  str packet;                  // render fields of the SIP message
  str client_port;             // value of the client-port placeholder, may be empty
};

struct sip_client {
  sip_client();
  sip_client(sip_client&&) noexcept;
  sip_client& operator=(sip_client&&) noexcept;
  ~sip_client();

  tcp_socket socket;
  std::unique_ptr<::tls> tls_state;  // made for a TLS connection when it connects
  ip_endpoint remote;
  bool is_tls = false;
  str server_name;  // sent as server name indication
  str domain;       // the domain served, empty for none; part of the identity
  bool connected = false;  // set on the first writable event
  bool closed = false;     // the control thread removes closed records
  str input;               // received (decrypted) bytes not yet cut into messages
  std::deque<queued_packet> queue;  // oldest first
  std::set<str> trunks;             // ids of the trunks that use the connection

  // Starts a non-blocking connect and records the trunk; a connect that
  // fails at once leaves the record closed.
  void connect(const ip_endpoint& destination, bool use_tls, const str& name, const str& domain_name,
               const str& trunk_id);
  // Appends a packet; a connected record writes the queue out at once.
  void queue_packet(int32_t domain_id, int32_t port_index, const str& packet, const str& client_port);

  int fd() const { return socket.fd(); }
  bool wants_read() const { return !closed; }
  bool wants_write() const;
  bool is_closed() const { return closed; }

  // One read (at most 32768 bytes); a read that returns nothing closes.
  void on_input();
  // Bytes from the wire: through the TLS state for TLS, then framed.
  void receive_bytes(const str& data);
  // Cuts the complete messages off the input and posts each down (kind 38)
  // with the connection id and, when exactly one trunk uses the
  // connection, that trunk. Input that cannot be framed, or that grows
  // beyond sip_client_input_limit, closes the connection.
  void process_input();
  // "ctcp:" or "ctls:" and the peer endpoint text.
  str connection_id() const;
};

// Endpoints ordered by port first, then by the address bytes.
struct sip_client_endpoint_less {
  bool operator()(const ip_endpoint& a, const ip_endpoint& b) const {
    if (a.port != b.port) return a.port < b.port;
    return a.address < b.address;
  }
};

using sip_client_map = std::multimap<ip_endpoint, sip_client, sip_client_endpoint_less>;
extern sip_client_map sip_clients;

// The record of the endpoint serving the domain, inserted when there is
// none, then connected (an open record is kept as it is). A trunk id is
// added to the record's trunks.
sip_client& connect_sip_client(const ip_endpoint& destination, bool use_tls, const str& server_name,
                               const str& domain_name, const str& trunk_id);

// Drops the trunk from every connection it uses; a connection that no
// other trunk uses any more is removed at once, without a word to the peer.
void disconnect_sip_clients(const str& trunk_id);
