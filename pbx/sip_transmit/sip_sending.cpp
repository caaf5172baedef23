#include "pbx/sip_transmit/sip_sending.h"

#include "crypto/tls.h"
#include "db/resultset.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "foundation/log_copy_standin.h"
#include "foundation/net_info.h"
#include "foundation/udp_socket.h"
#include "mail/tls_parameters_standin.h"
#include "pbx/trunks/sip_client.h"
#include "pbx/sip_transmit/sip_render.h"
#include "pbx/sip_transmit/transmit_log.h"
#include "web/browser_phone_standin.h"
#include "web/http_connection_standin.h"
#include "web/websocket_send_standin.h"

namespace {

struct sending_texts {
  str udp{"udp"};
  str tcp{"tcp"};
  str tls{"tls"};
  str tx{"Tx"};
  str response{"SIP/2.0 "};
};

const sending_texts& texts() {
  static const sending_texts* t = new sending_texts();
  return *t;
}

// The socket's local endpoint with the routing list's address towards the
// remote one.
ip_endpoint local_towards(tcp_socket& socket, const ip_endpoint& remote) {
  ip_endpoint local = socket.local_endpoint();
  local.address = get_ip_replacement(remote.address, local.address);
  return local;
}

}  // namespace

void sip_udp_transmit(int32_t domain, int32_t port, udp_socket& socket, const ip_endpoint& destination,
                      const str& fields, const str& media_port) {
  ip_endpoint local = socket.local_endpoint();
  if (local.address.empty() || is_any_address(local.address))
    local.address = get_ip_adr(destination.address);
  else
    local.address = get_ip_replacement(destination.address, local.address);
  str method;
  str text = render_sip_packet(fields, local, media_port, texts().udp, method);
  socket.set_destination(destination);
  socket.send(text);
  log_sip_packet(domain, port, text, method, texts().tx, local, destination);
}

void send_sip_connection(http_request& connection, int32_t domain, int32_t port, const str& fields,
                         const str& media_port) {
  const ip_endpoint remote = connection.socket.peer_address();
  const ip_endpoint local = local_towards(connection.socket, remote);
  str method;
  str text = render_sip_packet(fields, local, media_port, connection.tls_on ? texts().tls : texts().tcp, method);
  connection.send(text);
  log_sip_packet(domain, port, log_copy_for_tls(connection.tls_on, text), method, texts().tx, local, remote);
}

void send_sip_websocket(http_request& connection, int32_t domain, int32_t port, const str& fields,
                        const str& media_port) {
  const ip_endpoint remote = connection.socket.peer_address();
  const ip_endpoint local = local_towards(connection.socket, remote);
  str method;
  str text = render_sip_packet(fields, local, media_port, connection.tls_on ? texts().tls : texts().tcp, method);
  const str address = ip_adr_to_string(local.address, true);
  if (text.left(texts().response.length()) == texts().response)
    browser_phone_response(connection, text, address, media_port);
  else
    browser_phone_request(connection, text, address, media_port);
  log_sip_packet(domain, port, text, method, texts().tx, local, remote);
}

namespace {

void log_connection(const char* format, const sip_client& client) {
  if (!should_log(log_cat_sip, 8)) return;
  log_add_message_global(log_cat_sip, 8, 0,
                         str::format(format, fmt_cstring(client.is_tls ? "TLS" : "TCP"),
                                     fmt_str(client.remote.to_string())),
                         empty_str);
}

void start_tls_client(sip_client& client) {
  if (!client.tls_state) client.tls_state = std::make_unique<tls>();
  tls& t = *client.tls_state;
  t.reset();
  set_tls_parameters(t);
  t.set_log_prefix(str::format("SIP %s", fmt_str(client.remote.to_string())));
  t.set_client_role(true);
  t.set_server_name(client.server_name);
  t.set_domain(client.domain);
  t.start_client();
}

}  // namespace

void send_sip_tcp(sip_client& client) {
  if (!client.socket.is_open() && !client.socket.is_tunnelled()) client.socket.connect(client.remote);
  if (!client.connected) {
    log_connection("Check connected to %s:%s", client);
    log_connection("Connected to %s:%s", client);
    client.connected = true;
    if (client.is_tls) start_tls_client(client);
  }
  if (client.queue.empty()) {
    // The Client Hello, or what the socket could not take before.
    if (client.is_tls && client.tls_state) client.socket.append_output(client.tls_state->send(str()));
    client.socket.send(str());
    return;
  }
  const ip_endpoint remote = client.remote;
  const str& word = client.is_tls ? texts().tls : texts().tcp;
  for (const queued_packet& e : client.queue) {
    const ip_endpoint local = local_towards(client.socket, remote);
    str method;
    str text = render_sip_packet(e.packet, local, e.client_port, word, method);
    client.socket.send(client.is_tls ? client.tls_state->send(text) : text);
    log_sip_packet(e.domain_id, e.port_index, log_copy_for_tls(client.is_tls, text), method, texts().tx, local, remote);
  }
  client.queue.clear();
}

bool send_to_user_websockets(int32_t user, const str& message, resultset& push_registrations) {
  static const str* token_column = new str("token");
  bool sent = false;
  for (auto& [number, c] : connection_table) {
    if (c.protocol != websocket_protocol || c.user_id != user) continue;
    if (!push_registrations.empty()) {
      const int32_t row = c.push_token.empty() ? 0 : fcmregs.find(*token_column, c.push_token);
      if (row > 0) push_registrations.remove(row);
    }
    websocket_send_text(c, message);
    sent = true;
  }
  return sent;
}
