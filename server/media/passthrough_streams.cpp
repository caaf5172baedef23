#include "foundation/clock.h"
#include "foundation/log.h"
#include "server/call_port/call_port.h"

namespace {

constexpr int hold_off_ms = 100;

void point_at(udp_socket& socket, ip_endpoint& stored, int32_t port, const ip_endpoint& dest, bool force,
              const char* what) {
  if (!force && !stored.empty()) return;
  if (should_log(log_cat_media, 8))
    log_add_message_global(log_cat_media, 8, 0,
                           str::format("Port %d: Setting %s destination to %s for passthrough", fmt_int(port),
                                       fmt_cstring(what), fmt_str(dest.to_string())),
                           str());
  stored = dest;
  socket.set_destination(dest);
}

// A source other than the destination takes over only after a pause: while
// packets keep coming (from whatever address) the destination stays.
bool takes_over(const passthrough_stream& stream, const ip_endpoint& source, const ip_endpoint& dest,
                uint64_t now) {
  if (!(source != dest)) return false;
  return stream.last_packet_time == 0 || ns_diff_ms(now, stream.last_packet_time) > hold_off_ms;
}

void log_change(const char* what) {
  if (should_log(log_cat_media, 5))
    log_add_message_global(log_cat_media, 5, 0,
                           str::format("Changing destination for %s passthrough", fmt_cstring(what)), str());
}

}  // namespace

void passthrough_stream::set_passthrough_rtp_dest(int32_t port, const ip_endpoint& dest, bool force) {
  point_at(rtp_socket, rtp_dest, port, dest, force, "RTP");
}

void passthrough_stream::set_passthrough_rtcp_dest(int32_t port, const ip_endpoint& dest, bool force) {
  point_at(rtcp_socket, rtcp_dest, port, dest, force, "RTCP");
}

void passthrough_stream::passthrough_rtp_source(int32_t port, const ip_endpoint& source, uint64_t now) {
  if (takes_over(*this, source, rtp_dest, now)) {
    log_change("RTP");
    set_passthrough_rtp_dest(port, source, true);
  }
  last_packet_time = now;
}

void passthrough_stream::passthrough_rtcp_source(int32_t port, const ip_endpoint& source, uint64_t now) {
  if (takes_over(*this, source, rtcp_dest, now)) {
    log_change("RTCP");
    set_passthrough_rtcp_dest(port, source, true);
  }
  last_packet_time = now;
}

void passthrough_stream::passthrough_rtp_source(int32_t port, const ip_endpoint& source) {
  passthrough_rtp_source(port, source, clock_ns());
}

void passthrough_stream::passthrough_rtcp_source(int32_t port, const ip_endpoint& source) {
  passthrough_rtcp_source(port, source, clock_ns());
}
