#include "integrations/ntp_standin.h"

#include "db/settings/registry.h"
#include "foundation/net_info.h"

udp_socket ntp_socket_v4;
udp_socket ntp_socket_v6;

void ntp_open_sockets() {
  str value = ctrl_read_registry(reg_ip_ntp_port);
  if (!value.is_number()) return;
  int port = value.to_int();
  if (ipv4_enabled) ntp_socket_v4.open(port, str::str_repeat(0, 4), true);
  if (ipv6_enabled) ntp_socket_v6.open(port, str::str_repeat(0, 16), true);
}
