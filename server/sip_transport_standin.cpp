// SIP intake and sending. The packet processing itself comes with the SIP
// transport; until then datagrams are taken and dropped.
#include "server/sip_transport_standin.h"

#include "pbx/sip_client_standin.h"

void sip_udp_receive(int32_t socket, const str& data, const ip_endpoint& sender, const ip_endpoint& local) {
  (void)socket;
  (void)data;
  (void)sender;
  (void)local;
}

void send_sip_tcp(sip_client& client) {
  if (!client.socket.is_open() && !client.socket.is_tunnelled()) client.socket.connect(client.remote);
  client.connected = true;
  client.socket.send(str());
}
