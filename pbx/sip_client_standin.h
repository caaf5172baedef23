// Outgoing SIP connections over TCP and TLS, by remote endpoint. Several
// connections to one endpoint are told apart by the name of the domain each
// serves (empty for none).
//
// Stand-in until the trunks exist: the connection record with its pending
// queue of packets, the opening (sip_client_connect), the queueing
// (sip_client_send) and the reception, which passes TLS input through the
// connection's TLS state and posts each complete SIP message down with the
// name "ctcp:" or "ctls:" and the peer. Failures, retries and the trunks'
// use of the connections are missing. The writing (send_sip_tcp) belongs to
// the SIP transmission (pbx/sip_transmit/sip_sending.h). Control side,
// ctrl_run_mutex held.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/tcp_socket.h"

class tls;

// One packet waiting for its connection, in the form kind 58 carries it.
struct sip_client_entry {
  int32_t domain = 0;
  int32_t port = 65536;  // call leg index; outside 0-1023 for none
  str fields;            // render fields
  str media_port;        // media port text, empty for none
};

struct sip_client {
  sip_client();
  sip_client(sip_client&&) noexcept;
  sip_client& operator=(sip_client&&) noexcept;
  ~sip_client();

  tcp_socket socket;
  std::unique_ptr<::tls> tls_state;  // made for a TLS connection
  ip_endpoint remote;
  str name;          // the name of the domain it serves, empty for none
  str server_name;   // sent in the TLS Client Hello
  bool tls = false;
  bool connected = false;  // set on the first writable event
  bool failed = false;
  bool closed = false;
  std::set<str> trunk_keys;
  std::deque<sip_client_entry> pending;
  str input;  // received SIP text not yet framed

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

// The connection to destination serving domain_name, added when there is
// none, with its TLS flag, server name and trunk key; a connection without
// socket starts a non-blocking connect.
sip_client& sip_client_connect(const ip_endpoint& destination, bool use_tls, const str& server_name,
                               const str& domain_name, const str& trunk_key);

// Queues a packet; a connected connection sends it at once.
void sip_client_send(sip_client& client, int32_t domain, int32_t port, const str& fields, const str& media_port);

// Made with sip_client_receive's own name: posts the complete messages of
// the connection's input down.
void sip_client_receive(sip_client& client);
