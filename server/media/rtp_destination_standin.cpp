#include "server/call_port/call_port.h"
#include "server/call_port/signalling_standin.h"
#include "server/standin_observer_standin.h"

ip_endpoint call_port::local_media_endpoint() const {
  return rtp_socket6.is_open() && !rtp_socket4.is_open() ? rtp_socket6.local_endpoint()
                                                         : rtp_socket4.local_endpoint();
}

void call_port::learn_rtp_destination(const ip_endpoint& to) {
  if (rtp_dest != to) rtp_dest = to;
}

void call_port::reset_rtp_sender() { standin_report("call_port::reset_rtp_sender", {str::str_int(port_index)}); }

// Stand-in: sends RTP to the address and port of the peer's description.
void call_port::announce_rtp() {
  rtp_dest = sdp_rtp_dest;
  if (call_port_action_observer) call_port_action_observer(port_index, str("announce_rtp"));
}
