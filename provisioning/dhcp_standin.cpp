// DHCP: requests are taken and dropped until the DHCP server exists.
#include "provisioning/dhcp_standin.h"

udp_socket dhcp_socket;

void dhcp_receive(const str& data) { (void)data; }
