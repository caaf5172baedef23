#include "server/sip_transport_standin.h"

#include "bus/post_sip.h"

void sip_udp_receive(int32_t socket, const str& data, const ip_endpoint& sender, const ip_endpoint& local) {
  // Four bytes or fewer are keep-alives (CRLF pairs), never a SIP message.
  if (data.length() <= 4) return;
  post_sip_input(str::format("udp:%d", fmt_int(socket)), data, sender, local, str("udp"), str());
}
