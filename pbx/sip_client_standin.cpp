// Outgoing SIP connections: the state the control loop polls.
#include "pbx/sip_client_standin.h"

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
