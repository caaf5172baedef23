#include "server/dns_loopback_standin.h"

#include "foundation/ip_address.h"

udp_socket dns_loopback_in;
udp_socket dns_loopback_out;

void open_loopback_sockets() {
  const char loopback[4] = {127, 0, 0, 1};
  str address(loopback, 4);
  dns_loopback_out.open(0, address, true);
  dns_loopback_in.open(0, address, true);
  dns_loopback_out.set_destination(ip_endpoint(address, dns_loopback_in.local_port()));
  dns_loopback_in.set_destination(ip_endpoint(address, dns_loopback_out.local_port()));
}
