// The SNMP agent. Until the MIB exists every datagram is looked at only far
// enough to tell whether it is an SNMP message at all.
#include "integrations/snmp_standin.h"

#include "foundation/log.h"
#include "foundation/udp_socket.h"

void snmp_receive(udp_socket& socket, const str& data, const ip_endpoint& sender) {
  (void)socket;
  (void)sender;
  if (data.at(0) != 0x30 && should_log(log_cat_snmp, 5))
    log_add_message_global(log_cat_snmp, 5, 0, str("SNMP: Not a SNMP PDU (packet ignored)"), empty_str);
}
