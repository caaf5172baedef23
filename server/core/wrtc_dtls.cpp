#include "server/core/wrtc_dtls.h"

#include "bus/media_tags.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_log.h"
#include "server/call_port/port_table.h"
#include "server/core/kadmel_dispatch.h"
#include "server/media/rtp_clock.h"

namespace {

// One family's socket pair: the datagram from its RTP socket to that
// socket's current destination, captured while the leg captures. A send
// error is not looked at: DTLS retransmits on its own.
void send_on(call_port& leg, udp_socket& socket, const str& data) {
  if (!socket.is_open() || socket.destination.empty()) return;
  socket.send(data);
  if (leg.capturing()) pcap_add_rtp(leg, data, leg.local_media_endpoint(), socket.destination);
}

void log_leg_line(const call_port& leg, const str& text) {
  if (port_should_log(log_cat_media, 7, leg.domain_id)) port_log(log_cat_media, 7, leg.domain_id, text);
}

}  // namespace

void soap_wrtc_dtls_output(const str& payload) {
  srv_run_mutex.must_own("soap_wrtc_dtls_output", 1);
  str call_id, action, data, profile, mki, role;
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case media_tag::call_id: call_id = value; break;
      case media_tag::dtls_action: action = value; break;
      case media_tag::dtls_data: data = value; break;
      case media_tag::srtp_profile: profile = value; break;
      case media_tag::dtls_mki: mki = value; break;
      case media_tag::dtls_role: role = value; break;
      default: break;
    }
  }
  const int32_t index = lookup_index(call_id);
  call_port* leg = call_port_at(index);
  if (leg == nullptr) return;
  if (action.equals_cstring("send")) {
    if (leg->rtp_via4) send_on(*leg, leg->rtp_socket4, data);
    if (leg->rtp_via6) send_on(*leg, leg->rtp_socket6, data);
  } else if (action.equals_cstring("keys")) {
    log_leg_line(*leg, str::format("Port %d: Set DTLS SRTP key for %s", fmt_int(index), fmt_str(role)));
    leg->set_srtp_keys(data, profile, mki, role);
  } else if (action.equals_cstring("reset")) {
    log_leg_line(*leg, str::format("Port %d: Reset SRTP key", fmt_int(index)));
    leg->dtls_start_sent = true;
  }
}

str build_wrtc_dtls(const str& data, const str& call_id, const str& action) {
  return soap_tlv(media_kind::wrtc_dtls, soap_tlv(media_tag::call_id, call_id) +
                                           soap_tlv(media_tag::dtls_action, action) +
                                           soap_tlv(media_tag::dtls_data, data));
}

void out_wrtc_dtls(const str& data, const str& call_id, const str& action) {
  out_post(build_wrtc_dtls(data, call_id, action));
}
