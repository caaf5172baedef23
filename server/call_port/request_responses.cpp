// Responses to the requests a call leg sent: the first-ringing measurement,
// the outcome of a media-time-out audit, the clearing of the open request,
// the next nonce; and the ends of an outgoing attempt: ring time-out, CANCEL
// and a final response that no ACK confirmed.
#include "foundation/clock.h"
#include "foundation/quoted.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_log.h"
#include "server/call_port/port_table.h"
#include "server/core/call_events.h"
#include "server/core/trunks.h"
#include "server/sip/sip_packet_log.h"
#include "server/transport/pending_packet.h"
#include "server/transport/response_routing.h"
#include "server/trunks/trunk_lookup.h"

namespace {

const str progress_ringing("RG");
const str progress_no_ring("NR");
const str reason_timeout("timeout");
const str reason_oneway("oneway");
const str code_originator("OR");
const str header_nextnonce_list("Authentication-Info");
const str parameter_nextnonce("nextnonce");
const str no_trunk("0");

int32_t ms_since(uint64_t then) { return static_cast<int32_t>((now_ns() - then + 500000) / 1000000); }

void log_sip_line(const call_port& leg, int level, const str& text) {
  port_log(log_cat_sip, level, leg.domain_id, text);
}

}  // namespace

void call_port::on_response(sip_message& response) {
  const int32_t code = response.status;
  log_sip_rx(response, domain_id, port_index);
  if (code >= 180 && code < 300) {
    if (progress_state == progress_no_ring) {
      post_dial_delay = ms_since(invite_time);
      progress_state = progress_ringing;
      if (!trunk_id.empty() && trunk_id != no_trunk) {
        trunk_fail_count = get_service_access_fail_count(trunk_id);
        reset_service_access_fail_count(trunk_id);
      }
    }
    failed_requests = 0;
  }
  if (audit_pending && !audit_outcome(response)) return;
  if (code >= 200 && !match_open_request(response)) return;
  process_message_sdp(response);
  note_remote_capabilities(response);
  const str info = response.get_header(header_nextnonce_list, str());
  if (!info.empty()) {
    const str nonce = get_list_parameter(info, parameter_nextnonce, ',');
    if (!nonce.empty()) next_nonce = nonce;
  }
  if (response.cseq_method == method_invite)
    process_invite_response(response);
  else
    clear_pending_request(response);
}

bool call_port::audit_outcome(const sip_message& response) {
  const int32_t code = response.status;
  if (code != 404 && code != 408 && code < 480 && !response.no_rx_log) {
    audit_pending = false;
    last_media_time = now_ns();
    if (port_should_log(log_cat_sip, 8, domain_id))
      log_sip_line(*this, 8, str::format("Port %d: Received response for audit", fmt_int(port_index)));
    return true;
  }
  reason_header = str("Preemption;cause=3;text=\"Media Timeout\"");
  if (port_should_log(log_cat_media, 5, domain_id))
    port_log(log_cat_media, 5, domain_id, str::format("Port %d: RTP timeout", fmt_int(port_index)));
  const str text = str::format(
      "The call between %s and %s has been disconnected because of media timeout (%d seconds), %d/%d packets "
      "have been received/sent\r\n",
      fmt_str(local_party.get_uri().to_string()), fmt_str(remote_party.get_uri().to_string()), fmt_int(rtp_timeout),
      fmt_int(rx_packets), fmt_int(tx_packets));
  out_admin_email(domain_id, str("email_rtp_timeout"), str("RTP timeout"), text, str());
  send_hangup(reason_oneway);
  return false;
}

bool call_port::match_open_request(const sip_message& response) {
  if (!last_request.cseq_method.empty() && last_request.cseq_method == response.cseq_method) {
    if (port_should_log(log_cat_sip, 7, domain_id))
      log_sip_line(*this, 7, str::format("Port %d: Clear last request", fmt_int(port_index)));
    stop_message_repetition(last_request.call_id, last_request.cseq, last_request.cseq_method);
    last_request.clear();
    if (response.status >= 400 && response.no_rx_log && response.cseq_method == method_cancel &&
        !last_invite.method.empty()) {
      // The CANCEL got no answer: the INVITE it was to end times out too.
      sip_message timeout(408, str("Request Timeout"), last_invite);
      timeout.no_rx_log = true;
      travel_backward(timeout);
      return false;
    }
  } else if (!last_invite.cseq_method.empty() && last_invite.cseq_method == response.cseq_method) {
    if (port_should_log(log_cat_sip, 7, domain_id))
      log_sip_line(*this, 7, str::format("Port %d: Clear last INVITE", fmt_int(port_index)));
    stop_message_repetition(last_invite.call_id, last_invite.cseq, last_invite.cseq_method);
    last_invite.clear();
  } else if (!response.no_rx_log && port_should_log(log_cat_sip, 8, domain_id)) {
    log_sip_line(*this, 8, str::format("Port %d: Response does not correspond to open request", fmt_int(port_index)));
  }
  return true;
}

void call_port::ring_timeout(int32_t port) {
  if (port < 0 || port >= 1024) return;
  call_port* leg = call_port_at(port);
  if (leg != nullptr) leg->send_hangup(reason_timeout);
}

void call_port::send_cancel() {
  if (!trunk_id.empty() && post_dial_delay < 0) increase_service_access_fail_count(trunk_id);
  if (!invite_outstanding) return;
  auto range = pending_packets.equal_range(call_id);
  for (auto it = range.first; it != range.second; ++it) it->second.get()->retransmit_timer.clear();
  sip_message cancel(method_cancel, local_party, remote_party, call_id, method_cancel);
  if (cancel_elsewhere) cancel.add_header(header_reason, str("SIP;cause=200;text=\"Call completed elsewhere\""));
  cancel.to.set_tag(str());
  cancel.invite_branch = true;
  send_request(cancel);
}

void call_port::ack_no_ok_timeout(int32_t port) {
  if (port < 0 || port >= 1024) return;
  call_port* leg = call_port_at(port);
  if (leg == nullptr) return;
  leg->end_reason = reason_timeout;
  leg->disconnect_reason_code = code_originator;
  out_hangup(port, leg->get_end_reason(), leg->vq_session_report());
  erase_call_port(port);
}
