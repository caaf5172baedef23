// Pass-through of a session description with media the leg does not
// terminate (video, T.38) to the legs it is bridged to: each media line gets
// a transparent socket pair on this leg and on every bridged leg, and each
// bridged leg re-offers the media to its own peer.
#include "server/call_port/call_port.h"
#include "server/call_port/port_log.h"
#include "server/call_port/port_table.h"
#include "server/call_port/sdp_offer_answer.h"
#include "server/media/media_sockets.h"

namespace {

constexpr int32_t transparent_open_tries = 10;

str any_address(int32_t length) { return str::str_repeat('\0', length == 16 ? 16 : 4); }

// Stops the leg's own media: the passed description moves it to T.38.
void stop_own_media(call_port& leg) {
  leg.rtp_dest.clear();
  leg.rtcp_destination.clear();
  leg.rtcp_bye_pending = false;
}

}  // namespace

void sdp_passthrough(call_port& leg, const sdp& received, bool t38_offered, bool answer_pending) {
  leg.transparent_sdp = received;
  leg.transparent_state = answer_pending ? 3 : 2;
  const str base = parse_ip_adr(received.connection);
  for (size_t i = 0; i < leg.transparent_sdp.media.size(); i++) {
    const sdp_media& media = leg.transparent_sdp.media[i];
    const int32_t port = media.port.to_int();
    if (port <= 0) continue;
    ip_endpoint rtp(base, port);
    ip_endpoint rtcp;
    read_media_endpoints(rtp, rtcp, media.attributes);
    if (rtcp.address.empty()) rtcp.address = rtp.address;
    if (rtcp.port == 0) rtcp.port = rtp.port + 1;
    if (rtp.empty()) continue;
    const uint32_t key = static_cast<uint32_t>(i);
    passthrough_stream& own = leg.other_media[key];
    own.set_passthrough_rtp_dest(leg.port_index, rtp, false);
    own.set_passthrough_rtcp_dest(leg.port_index, rtcp, false);
    const str any = any_address(rtp.address.length());
    leg.open_transparent_ports(leg.port_index, any, own.rtp_socket, own.rtcp_socket);
    if (t38_offered) stop_own_media(leg);
    for (int32_t x : leg.rtp_destinations) {
      call_port* other = call_port_at(x);
      if (other == nullptr || other == &leg) continue;
      passthrough_stream& stream = other->other_media[key];
      leg.open_transparent_ports(x, any, stream.rtp_socket, stream.rtcp_socket);
      if (t38_offered) stop_own_media(*other);
    }
  }
  for (int32_t x : leg.rtp_destinations) {
    call_port* other = call_port_at(x);
    if (other == nullptr || other == &leg) continue;
    other->transparent_state = leg.transparent_state;
    other->update_session();
  }
}

void call_port::open_transparent_ports(int32_t log_port, const str& any_address, udp_socket& rtp_socket,
                                       udp_socket& rtcp_socket) {
  if (rtp_socket.is_open()) return;
  int32_t port = 0;
  bool opened = false;
  for (int32_t tries = 0; tries < transparent_open_tries && !opened; tries++) {
    port = pick_rtp_port(rtp_port_begin, rtp_port_end);
    opened = rtp_socket.open(port, any_address, false) && rtcp_socket.open(port + 1, any_address, false);
  }
  if (!opened) {
    // A half-open pair would never be retried (the RTP socket counts as
    // open), so the stream is left without any.
    rtp_socket.close();
    rtcp_socket.close();
    if (port_should_log(log_cat_media, 1, domain_id))
      port_log(log_cat_media, 1, domain_id,
               str::format("Port %d: Could not allocate transparent ports!", fmt_int(log_port)));
    return;
  }
  rtp_socket.set_tos(tos_rtp);
  rtcp_socket.set_tos(tos_rtp);
  if (port_should_log(log_cat_media, 8, domain_id))
    port_log(log_cat_media, 8, domain_id,
             str::format("Port %d: Open transparent ports %d and %d", fmt_int(log_port), fmt_int(port),
                         fmt_int(port + 1)));
}
