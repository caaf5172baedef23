#include "foundation/log.h"
#include "server/call_port/call_port.h"

namespace {

void set_stream_destination(udp_socket& socket, ip_endpoint& stored, int32_t port_number, const ip_endpoint& to,
                            bool force, const char* what) {
  if (!force && !stored.empty()) return;
  if (should_log(log_cat_media, 8))
    log_add_message_global(log_cat_media, 8, 0,
                           str::format("Port %d: Setting %s destination to %s for passthrough", fmt_int(port_number),
                                       fmt_cstring(what), fmt_str(to.to_string())),
                           str());
  stored = to;
  socket.set_destination(to);
}

}  // namespace

void passthrough_stream::set_rtp_destination(int32_t port_number, const ip_endpoint& to, bool force) {
  set_stream_destination(rtp, rtp_destination, port_number, to, force, "RTP");
}

void passthrough_stream::set_rtcp_destination(int32_t port_number, const ip_endpoint& to, bool force) {
  set_stream_destination(rtcp, rtcp_destination, port_number, to, force, "RTCP");
}
