// Outgoing SIP connections: the state the control loop polls.
#include "pbx/sip_client_standin.h"

#include "foundation/log.h"

std::multimap<ip_endpoint, sip_client, ip_endpoint_less> sip_client_table;

bool sip_client::wants_write() const {
  if (closed) return false;
  if (!connected) return true;
  return socket.has_output();
}

void sip_client::receive() {
  str data = socket.receive();
  if (data.empty()) closed = true;
}

namespace {

void log_sip(int level, const char* format, const sip_client& client) {
  if (!should_log(log_cat_sip, level)) return;
  log_add_message_global(log_cat_sip, level, 0,
                         str::format(format, fmt_cstring(client.tls ? "TLS" : "TCP"),
                                     fmt_str(client.remote.to_string())),
                         empty_str);
}

}  // namespace

void send_sip_tcp(sip_client& client) {
  if (!client.socket.is_open() && !client.socket.is_tunnelled()) client.socket.connect(client.remote);
  if (!client.connected) {
    log_sip(8, "Check connected to %s:%s", client);
    if (client.tls) {
      // Plain bytes where the peer waits for a Client Hello would only look
      // like a working connection.
      log_sip(2, "Cannot start %s to %s: no TLS client for SIP connections", client);
      client.closed = true;
      return;
    }
    log_sip(8, "Connected to %s:%s", client);
    client.connected = true;
  }
  client.socket.send(str());
}
