// Responses to the INVITE a call leg sent: the dialog record kept current,
// PRACK for reliable provisional responses (RFC 3262), ACK for final ones,
// connect on a 2xx (refused when SRTP keys were required and none came),
// a redirect followed when the control side allowed it, and every other
// response reported up (kind 22), where the call object decides.
//
// Written once for any leg type with the fields and operations used here,
// so that it is tested on a double of the leg; the call_port members apply
// it. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/clock.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "server/call_port/leg_log.h"
#include "server/sip/sip_message.h"

namespace invite_response_steps {

// RSeq, CSeq number and method of a response whose Require lists 100rel;
// empty otherwise.
inline str rack_of(sip_message& response) {
  for (const str& entry : response.get_header_list(str("Require"), str(), true, ','))
    if (entry.trim_set(str(" \t")).equals_cstring("100rel"))
      return response.get_header(str("RSeq"), str()) + str(" ") + str::str_unsigned(response.cseq) + str(" ") +
             response.cseq_method;
  return str();
}

inline bool carries_description(const sip_message& response) {
  return !response.bodies.empty() && !response.bodies.front().sdps.empty();
}

// The legs whose RTP this leg sends to decide their pass-through mode again.
template <class Leg>
void determine_linked_pt_modes(Leg& leg) {
  for (int32_t port : leg.rtp_destinations)
    if (Leg* other = leg.linked_leg(port)) other->determine_pt_mode();
}

// The target list of the initial dialog record (the empty tag).
template <class Leg>
auto& initial_targets(Leg& leg) {
  return leg.dialog_records[str()].targets;
}

template <class Leg>
void accept_answer(Leg& leg, sip_message& response) {
  leg.ring_timer.clear();
  const str tag = response.to.tag();
  if (leg.hangup_sent) {
    // The leg hung up while its INVITE was under way: close the call at once.
    log_leg(log_cat_media, 7, leg.domain_id,
            [&] { return str::format("Port %d: Call disconnected, sending BYE", fmt_int(leg.port_index)); });
    leg.send_ack(tag);
    leg.send_bye(tag);
  } else {
    leg.connect_time = now_ns();
    leg.remote_party.set_tag(tag);
    leg.send_ack(tag);
    // A leg that must use SRTP (force_savp) refuses an answer without keys.
    if (leg.force_savp && leg.srtp_rx_key.empty()) {
      leg.send_bye(tag);
      log_leg(log_cat_media, 5, leg.domain_id, [&] {
        return str::format("Port %d: Did not receive a SRTP key, sending 415 Unsupported Media Type",
                           fmt_int(leg.port_index));
      });
      leg.report_response(response, 415, str("Unsupported Media Type"), str(), str(), false, str());
    }
    log_leg(log_cat_media, 7, leg.domain_id, [&] {
      return str::format("Port %d: Determine pass-through mode after receiving response", fmt_int(leg.port_index));
    });
    leg.determine_pt_mode();
    determine_linked_pt_modes(leg);
  }
  leg.invite_outstanding = false;
}

// The leg goes back to its state before the INVITE, aimed at the Contact.
template <class Leg>
void follow_redirect(Leg& leg, sip_message& response) {
  log_leg(log_cat_sip, 5, leg.domain_id, [] { return str("Redirecting call"); });
  leg.invite_outstanding = true;
  leg.answer_applied = false;
  leg.remote_party.set_tag(str());
  auto& targets = initial_targets(leg);
  targets.clear();
  targets.push_back(name_addr(response.contact[0].get_uri()));
  leg.log_route_set(str());
  leg.outbound_proxy = str();
  leg.send_invite();
}

}  // namespace invite_response_steps

// One PRACK per remote tag and RAck: a repeated reliable response is
// acknowledged once.
template <class Leg>
void send_prack_on(Leg& leg, const str& tag, const str& rack) {
  if (!leg.sent_pracks.insert(tag + str(" ") + rack).second) return;
  sip_message prack(method_prack, leg.local_party, leg.remote_party, leg.call_id, method_prack);
  prack.to.set_tag(tag);
  prack.add_header(str("RAck"), rack);
  leg.remote_party.set_tag(tag);
  leg.send_request(prack);
}

template <class Leg>
void send_ack_on(Leg& leg, const str& tag) {
  leg.remote_party.set_tag(tag);
  sip_message ack(method_ack, leg.local_party, leg.remote_party, leg.call_id, method_ack);
  ack.connection = leg.connection_key;
  leg.send_request(ack);
}

// The ACK of a failure answer when the INVITE's own record is gone: it
// still belongs to the INVITE's transaction (its CSeq number and branch)
// and carries the answer's To; the leg's remote party stays as it is.
template <class Leg>
void send_failure_ack_on(Leg& leg, const sip_message& response) {
  sip_message ack(method_ack, leg.local_party, response.to, leg.call_id, method_ack);
  ack.cseq = response.cseq;
  ack.invite_branch = true;
  ack.connection = leg.connection_key;
  leg.send_request(ack);
}

template <class Leg>
void process_invite_response_on(Leg& leg, sip_message& response) {
  using namespace invite_response_steps;
  leg.update_dialog_record(response);
  const int32_t code = response.status;
  str early_media;
  if (code >= 180 && code <= 199) {
    leg.early_dialog = true;
    early_media = response.get_header(str("P-Early-Media"), str());
  }
  const str rack = rack_of(response);
  if (!rack.empty()) leg.send_prack(response.to.tag(), rack);
  bool report = true;
  if (code >= 200 && code <= 299) {
    accept_answer(leg, response);
  } else if (code >= 300) {
    if (!response.no_rx_log) leg.send_failure_ack(response);  // a locally made time-out is not acknowledged
    leg.invite_outstanding = false;
    if (leg.follow_redirects && response.contact.size() == 1 && code < 400) {
      report = false;
      follow_redirect(leg, response);
    }
  }
  if (!report) return;
  str contact = response.contact.size() == 1 ? response.contact[0].to_string() : str();
  leg.report_response(response, code, response.reason, leg.remote_sdp.get_audio_direction(), contact,
                      carries_description(response), early_media);
}
