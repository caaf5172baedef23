#include "server/call_port/call_port.h"
#include "server/standin_observer_standin.h"

ip_endpoint call_port::local_media_endpoint() const {
  return rtp_socket6.is_open() && !rtp_socket4.is_open() ? rtp_socket6.local_endpoint()
                                                         : rtp_socket4.local_endpoint();
}

void call_port::learn_rtp_destination(const ip_endpoint& to) {
  if (rtp_dest != to) rtp_dest = to;
}

void call_port::reset_rtp_sender() { standin_report("call_port::reset_rtp_sender", {str::str_int(port_index)}); }

void call_port::announce_rtp() { standin_report("call_port::announce_rtp", {str::str_int(port_index)}); }
