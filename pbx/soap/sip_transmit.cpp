#include "pbx/soap/sip_transmit.h"

#include <vector>

#include "bus/setting_numbers.h"
#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "db/settings/registry.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "pbx/user_accessors.h"
#include "pbx/sip_transmit/sip_sending.h"
#include "pbx/soap/push_wakeup.h"
#include "pbx/trunks/sip_client.h"
#include "server/access_list.h"
#include "server/dns/dns_intake.h"
#include "server/listeners.h"
#include "web/http_connection_standin.h"
#include "web/rest_sip_standin.h"
#include "web/tunnel_sip_standin.h"
#include "web/websocket_send_standin.h"

namespace {

struct transmit_texts {
  str udp{"udp"}, tcp{"tcp"}, tls{"tls"}, trunk{"trunk"}, fcm{"fcm"}, ctcp{"ctcp"}, ctls{"ctls"}, rest{"rest"},
      tud{"tud"}, ttc{"ttc"}, ttl{"ttl"};
};

const transmit_texts& texts() {
  static const transmit_texts* t = new transmit_texts();
  return *t;
}

// The call entry: the peer may reach us for the longest call.
void admit_peer(const ip_endpoint& peer, int32_t list) {
  const int32_t bits = static_cast<int32_t>(peer.address.length()) * 8 + 16;
  const int32_t duration = ctrl_read_registry(reg_max_call_duration).to_int();
  access_list_add(peer, bits, true, list, duration, str());
}

udp_socket* first_socket_of_family(size_t address_bytes) {
  for (auto& [number, socket] : sip_udp_sockets)
    if (static_cast<size_t>(socket.local_endpoint().address.length()) == address_bytes) return &socket;
  return nullptr;
}

void send_on_udp(const sip_transmission& t, udp_socket& socket) {
  if (t.call) admit_peer(t.destination, access_sip_udp);
  sip_udp_transmit(t.domain, t.port_index, socket, t.destination, t.packet_fields, t.media_port);
}

void wake_control_thread() { dns_loopback_out.send(str("X")); }

// An outgoing client connection to destination, per destination and domain.
void send_on_client(const sip_transmission& t, const ip_endpoint& destination, bool use_tls, bool wake) {
  const str domain = t.domain > 0 ? domain_name(t.domain) : str();
  auto range = sip_clients.equal_range(destination);
  auto it = range.first;
  if (t.domain > 0)
    while (it != range.second && it->second.domain != domain) ++it;
  if (it == range.second) {
    sip_client& c = connect_sip_client(destination, use_tls, t.server_name, domain, t.trunk);
    if (wake) wake_control_thread();
    c.queue_packet(t.domain, t.port_index, t.packet_fields, t.media_port);
    return;
  }
  // Every trunk that sends on a shared connection is recorded, so that what
  // arrives on it is no longer taken as the first trunk's alone and
  // dropping that trunk leaves the connection to the others.
  if (!t.trunk.empty()) it->second.trunks.insert(t.trunk);
  it->second.queue_packet(t.domain, t.port_index, t.packet_fields, t.media_port);
}

void send_addressed(const sip_transmission& t) {
  // Without an address and port there is nothing to send to; a connection
  // to nowhere would only be retried.
  if (t.destination.address.empty() || t.destination.port <= 0) return;
  if (t.transport == texts().udp) {
    udp_socket* socket = first_socket_of_family(static_cast<size_t>(t.destination.address.length()));
    if (socket) send_on_udp(t, *socket);
    return;
  }
  send_on_client(t, t.destination, t.transport == texts().tls, true);
}

http_request* find_connection(const str& number_text) {
  auto it = connection_table.find(static_cast<uint32_t>(number_text.to_int()));
  return it == connection_table.end() ? nullptr : &it->second;
}

void send_on_connection(const sip_transmission& t, const str& number) {
  http_request* c = find_connection(number);
  if (!c) return;
  if (t.call) {
    admit_peer(c->socket.peer_address(), access_sip_tcp);
    tls_session_refresh(c->tls);
  }
  if (c->protocol == websocket_protocol)
    send_sip_websocket(*c, t.domain, t.port_index, t.packet_fields, t.media_port);
  else if (c->protocol == 7)
    send_sip_connection(*c, t.domain, t.port_index, t.packet_fields, t.media_port);
}

// A trunk's own local port; without a socket on it, any of the family.
void send_on_trunk_port(const sip_transmission& t, int32_t port) {
  const int32_t family = t.destination.address.length();
  udp_socket* chosen = nullptr;
  for (auto& [number, socket] : sip_udp_sockets) {
    if (socket.local_port() == port && socket.local_endpoint().address.length() == family) {
      chosen = &socket;
      break;
    }
  }
  if (!chosen) chosen = first_socket_of_family(static_cast<size_t>(family));
  if (chosen) send_on_udp(t, *chosen);
}

void log_client_sending(const sip_transmission& t, const ip_endpoint& destination) {
  const bool system = should_log(log_cat_sip, 9);
  const bool in_domain = t.domain > 0 && should_log_domain(log_cat_sip, 9, t.domain);
  if (!system && !in_domain) return;
  str line = t.domain > 0 ? str::format("Sending from SIP client to %s in domain %s",
                                        fmt_str(destination.to_string()), fmt_str(domain_name(t.domain)))
                          : str::format("Sending from SIP client %s %s", fmt_str(destination.to_string()),
                                        fmt_str(t.connection));
  if (system) log_add_message_global(log_cat_sip, 9, 0, line, empty_str);
  if (in_domain) log_add_message_domain(log_cat_sip, 9, t.domain, line, empty_str);
}

// "ctcp:host:port": the destination comes from the name.
void send_on_named_client(const sip_transmission& t, bool use_tls) {
  str hostport = t.connection.substr_from(5);
  int32_t colon = -1;
  bool bracket = false;
  for (int32_t i = 0; i < hostport.length() && colon < 0; ++i) {
    const char c = hostport.at(i);
    if (c == '[') bracket = true;
    else if (c == ']') bracket = false;
    else if (c == ':' && !bracket) colon = i;
  }
  str host = (colon < 0 ? hostport : hostport.left(colon)).trim_set(white_space);
  str port = colon < 0 ? str() : hostport.substr_from(colon + 1).trim_set(white_space);
  if (host.length() >= 2 && host.at(0) == '[' && host.at(host.length() - 1) == ']')
    host = host.substr(1, host.length() - 2).trim_set(white_space);
  ip_endpoint destination(parse_ip_adr(host), port.to_int());
  log_client_sending(t, destination);
  sip_transmission keyed = t;
  keyed.server_name.clear();
  keyed.trunk.clear();
  send_on_client(keyed, destination, use_tls, false);
}

void send_on_tunnel_udp(const sip_transmission& t) {
  std::vector<str> pieces = split_str(t.connection, ':');
  if (pieces.size() < 4) return;
  ip_endpoint inner(hex_decode(pieces[2]), pieces[3].to_int());
  tunnel_udp_send(t.domain, t.port_index, pieces[1].to_int(), t.packet_fields, inner, t.destination, t.media_port);
  if (t.call) admit_peer(t.destination, access_sip_udp);
}

void send_on_tunnel_connection(const sip_transmission& t) {
  std::vector<str> pieces = split_str(t.connection, ':');
  if (pieces.size() < 5) return;
  http_request* c = find_connection(pieces[2]);
  if (!c) return;
  send_sip_connection(*c, t.domain, t.port_index, t.packet_fields, t.media_port);
  if (t.call) admit_peer(c->socket.peer_address(), access_sip_tcp);
}

void send_keyed(const sip_transmission& t) {
  const transmit_texts& x = texts();
  const int32_t colon = t.connection.find_char(':');
  const str word = colon < 0 ? t.connection : t.connection.left(colon);
  const str second = t.connection.field(1, ':');
  if (word == x.udp) {
    auto it = sip_udp_sockets.find(second.to_int());
    if (it != sip_udp_sockets.end()) send_on_udp(t, it->second);
  } else if (word == x.tcp || word == x.tls) {
    send_on_connection(t, second);
  } else if (word == x.fcm) {
    sip_push_wakeup(t);
  } else if (word == x.trunk) {
    send_on_trunk_port(t, second.to_int());
  } else if (word == x.ctcp || word == x.ctls) {
    send_on_named_client(t, word == x.ctls);
  } else if (word == x.rest) {
    rest_sip_answer(t.domain, second.to_int(), t.packet_fields, t.media_port);
  } else if (word == x.tud) {
    send_on_tunnel_udp(t);
  } else if (word == x.ttc || word == x.ttl) {
    send_on_tunnel_connection(t);
  }
}

}  // namespace

sip_transmission read_sip_transmission(const str& payload) {
  sip_transmission t;
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_domain_id: t.domain = value.to_int(); break;
      case tag_port_index: t.port_index = value.to_int(); break;
      case tag_media_port: t.media_port = value; break;
      case tag_connection_name: t.connection = value; break;
      case tag_address: t.destination.address = value; break;
      case tag_port: t.destination.port = value.to_int(); break;
      case tag_transport: t.transport = value; break;
      case tag_packet: t.packet_fields = value; break;
      case tag_cseq_method: t.cseq_method = value; break;
      case tag_trusted_peer: t.call = true; break;
      case tag_server_name: t.server_name = value; break;
      case tag_trunk: t.trunk = value; break;
      case tag_call_id: t.call_id = value; break;
      case tag_caller_number: t.caller_number = value; break;
      case tag_caller_name: t.caller_name = value; break;
      default: break;
    }
  }
  return t;
}

void process_sip_transmit(const str& payload) {
  const sip_transmission t = read_sip_transmission(payload);
  if (t.connection.empty())
    send_addressed(t);
  else
    send_keyed(t);
}
