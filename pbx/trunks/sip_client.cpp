#include "pbx/trunks/sip_client.h"

#include <vector>

#include "bus/post_sip.h"
#include "crypto/tls.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "pbx/sip_transmit/sip_sending.h"

sip_client_map sip_clients;

sip_client::sip_client() = default;
sip_client::sip_client(sip_client&&) noexcept = default;
sip_client& sip_client::operator=(sip_client&&) noexcept = default;
sip_client::~sip_client() = default;

namespace {

void log_sip(int level, const str& text) {
  if (should_log(log_cat_sip, level)) log_add_message_global(log_cat_sip, level, 0, text, empty_str);
}

void log_connect(int level, const char* format, bool use_tls, const ip_endpoint& destination) {
  if (!should_log(log_cat_sip, level)) return;
  log_sip(level, str::format(format, fmt_cstring(use_tls ? "TLS" : "TCP"), fmt_str(destination.to_string())));
}

// Keep-alives ("\r\n\r\n") and blank lines between messages.
int32_t leading_keepalive_length(const str& input) {
  int32_t n = 0;
  while (n < input.length()) {
    const char c = input.at(n);
    if (c != ' ' && c != '\r' && c != '\n') break;
    ++n;
  }
  return n;
}

}  // namespace

bool sip_client::wants_write() const {
  if (closed) return false;
  if (!connected) return true;
  return socket.has_output();
}

void sip_client::connect(const ip_endpoint& destination, bool use_tls, const str& name, const str& domain_name,
                         const str& trunk_id) {
  remote = destination;
  is_tls = use_tls;
  server_name = name;
  domain = domain_name;
  if (!trunk_id.empty()) trunks.insert(trunk_id);
  if (socket.is_open()) return;
  socket.connect(destination);
  if (!socket.is_open()) {
    log_connect(5, "Connect to %s:%s failed", use_tls, destination);
    closed = true;
  } else {
    log_connect(8, "Connect to %s:%s done", use_tls, destination);
  }
}

void sip_client::queue_packet(int32_t domain_id, int32_t port_index, const str& packet, const str& client_port) {
  queue.push_back(queued_packet{domain_id, port_index, packet, client_port});
  if (connected) send_sip_tcp(*this);
}

void sip_client::on_input() {
  const str data = socket.receive();
  if (data.empty()) {
    closed = true;
    return;
  }
  receive_bytes(data);
}

void sip_client::receive_bytes(const str& data) {
  if (closed) return;
  if (is_tls) {
    // Bytes before the handshake was started have no state to go to.
    if (!tls_state) return;
    input += tls_state->receive(data);
    const str wire = tls_state->send(str());  // handshake answers
    if (!wire.empty()) socket.send(wire);
  } else {
    input += data;
  }
  process_input();
}

str sip_client::connection_id() const {
  return str::format("%s:%s", fmt_cstring(is_tls ? "ctls" : "ctcp"), fmt_str(remote.to_string()));
}

void sip_client::process_input() {
  const str id = connection_id();
  const str word(is_tls ? "tls" : "tcp");
  while (!input.empty()) {
    input = input.substr_from(leading_keepalive_length(input));
    if (input.empty()) return;
    bool framing_error = false;
    const str message = complete_message(input, framing_error);
    if (framing_error) {
      // A length that cannot be read leaves no way to find the next message.
      input.clear();
      closed = true;
      return;
    }
    if (message.empty()) break;
    input = input.substr_from(leading_blank_length(input) + message.length());
    str trunk;
    if (trunks.size() == 1) {
      trunk = *trunks.begin();
    } else if (trunks.size() > 1 && should_log(log_cat_sip, 7)) {
      log_sip(7, str::format("Received SIP packet on connection to %s with %d trunks",
                             fmt_str(remote.to_string()), fmt_int(static_cast<int32_t>(trunks.size()))));
    }
    post_sip_input(id, message, remote, socket.local_endpoint(), word, trunk);
  }
  if (input.length() > sip_client_input_limit) {
    log_sip(3, str::format("Closing SIP connection to %s: %d bytes without a complete message",
                           fmt_str(remote.to_string()), fmt_int(input.length())));
    input.clear();
    closed = true;
  }
}

sip_client& connect_sip_client(const ip_endpoint& destination, bool use_tls, const str& server_name,
                               const str& domain_name, const str& trunk_id) {
  log_connect(8, "Connect to %s:%s", use_tls, destination);
  auto range = sip_clients.equal_range(destination);
  auto it = range.first;
  while (it != range.second && it->second.domain != domain_name) ++it;
  if (it == range.second) it = sip_clients.emplace_hint(range.second, destination, sip_client());
  sip_client& c = it->second;
  c.connect(destination, use_tls, server_name, domain_name, trunk_id);
  return c;
}

void disconnect_sip_clients(const str& trunk_id) {
  std::vector<ip_endpoint> endpoints;
  for (const auto& [endpoint, c] : sip_clients) {
    if (c.trunks.count(trunk_id) == 0) continue;
    bool noted = false;
    for (const ip_endpoint& e : endpoints) noted = noted || !(e != endpoint);
    if (!noted) endpoints.push_back(endpoint);
  }
  for (const ip_endpoint& endpoint : endpoints) {
    auto range = sip_clients.equal_range(endpoint);
    for (auto it = range.first; it != range.second;) {
      sip_client& c = it->second;
      c.trunks.erase(trunk_id);
      // Another trunk's connection stays: dropping it would cut that trunk
      // off its registration and its calls.
      if (!c.trunks.empty()) {
        ++it;
        continue;
      }
      log_connect(8, "Disconnect SIP client %s:%s", c.is_tls, endpoint);
      it = sip_clients.erase(it);
    }
  }
}
