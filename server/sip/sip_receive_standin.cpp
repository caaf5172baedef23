#include "server/sip/sip_receive_standin.h"

void (*sip_receive_observer)(const str& connection, const str& packet, const ip_endpoint& source,
                             const ip_endpoint& local, const str& transport,
                             const str& trunk) = nullptr;

void sip_receive(const str& connection, const str& packet, const ip_endpoint& source,
                 const ip_endpoint& local, const str& transport, const str& trunk) {
  if (sip_receive_observer) sip_receive_observer(connection, packet, source, local, transport, trunk);
}
