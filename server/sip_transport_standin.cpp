// Datagrams are taken and dropped until the SIP transport exists.
#include "server/sip_transport_standin.h"

void sip_udp_receive(int32_t socket, const str& data, const ip_endpoint& sender, const ip_endpoint& local) {
  (void)socket;
  (void)data;
  (void)sender;
  (void)local;
}
