// Outgoing SIP connections: the state the control loop polls.
#include "pbx/sip_client_standin.h"

#include "bus/post_sip.h"
#include "crypto/tls.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "pbx/sip_transmit/sip_sending.h"

std::multimap<ip_endpoint, sip_client, ip_endpoint_less> sip_client_table;

sip_client::sip_client() = default;
sip_client::sip_client(sip_client&&) noexcept = default;
sip_client& sip_client::operator=(sip_client&&) noexcept = default;
sip_client::~sip_client() = default;

bool sip_client::wants_write() const {
  if (closed) return false;
  if (!connected) return true;
  return socket.has_output();
}

void sip_client::receive() {
  str data = socket.receive();
  if (data.empty()) {
    closed = true;
    return;
  }
  if (tls) {
    if (!tls_state) return;
    data = tls_state->receive(data);
    str wire = tls_state->send(str());  // handshake answers
    if (!wire.empty()) socket.send(wire);
  }
  input += data;
  sip_client_receive(*this);
}

namespace {

void log_connect(int level, const char* format, bool use_tls, const ip_endpoint& destination) {
  if (!should_log(log_cat_sip, level)) return;
  log_add_message_global(log_cat_sip, level, 0,
                         str::format(format, fmt_cstring(use_tls ? "TLS" : "TCP"), fmt_str(destination.to_string())),
                         empty_str);
}

}  // namespace

sip_client& sip_client_connect(const ip_endpoint& destination, bool use_tls, const str& server_name,
                               const str& domain_name, const str& trunk_key) {
  log_connect(8, "Connect to %s:%s", use_tls, destination);
  auto range = sip_client_table.equal_range(destination);
  auto it = range.first;
  while (it != range.second && it->second.name != domain_name) ++it;
  if (it == range.second) it = sip_client_table.emplace_hint(range.second, destination, sip_client());
  sip_client& c = it->second;
  c.remote = destination;
  c.tls = use_tls;
  c.server_name = server_name;
  c.name = domain_name;
  if (!trunk_key.empty()) c.trunk_keys.insert(trunk_key);
  if (c.socket.is_open()) return c;
  c.socket.connect(destination);
  if (!c.socket.is_open()) {
    log_connect(5, "Connect to %s:%s failed", use_tls, destination);
    c.failed = true;
    c.closed = true;
  } else {
    log_connect(8, "Connect to %s:%s done", use_tls, destination);
  }
  return c;
}

void sip_client_send(sip_client& client, int32_t domain, int32_t port, const str& fields, const str& media_port) {
  client.pending.push_back(sip_client_entry{domain, port, fields, media_port});
  if (client.connected) send_sip_tcp(client);
}

void sip_client_receive(sip_client& client) {
  const str key = str::format("%s:%s", fmt_cstring(client.tls ? "ctls" : "ctcp"), fmt_str(client.remote.to_string()));
  const str word(client.tls ? "tls" : "tcp");
  for (;;) {
    bool framing_error = false;
    str m = complete_message(client.input, framing_error);
    if (framing_error) {
      client.input.clear();
      client.closed = true;
      return;
    }
    if (m.empty()) return;
    client.input = client.input.substr_from(leading_blank_length(client.input) + m.length());
    post_sip_input(key, m, client.remote, client.socket.local_endpoint(), word, str());
  }
}
