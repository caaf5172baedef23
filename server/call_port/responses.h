// Responses of a call leg to the last request other than INVITE received
// on it, the Contact of its responses, the matching of responses to the
// leg's pending requests, and the handling of a received CANCEL and PRACK.
// The responses to the received INVITE itself are built in
// invite_capabilities.cpp.
//
// Written once for any leg type with the fields and operations used here,
// so that it is tested on a double of the leg; the call_port members apply
// it (responses.cpp). Server side, srv_run_mutex held.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/str.h"
#include "server/call_port/signalling.h"
#include "server/core/call_events.h"
#include "server/sip/sip_message.h"
#include "server/transport/pending_packet.h"
#include "server/transport/send_path.h"

namespace response_steps {

// The Contact user of a response: the first account name when it has no
// domain part, else the user (or tel number) of the answered request's To.
inline str contact_user(const std::vector<std::pair<str, str>>& accounts, const sip_message& request) {
  str first = accounts.empty() ? str() : accounts.front().first;
  if (!first.empty() && first.find_char('@') < 0) return first;
  return name_addr(request.to).get_uri().user_or_number();
}

inline void add_agent_and_identity(sip_message& message, const str& asserted) {
  str agent = user_agent_value();
  if (!agent.empty()) message.add_header(str("User-Agent"), agent);
  if (!asserted.empty()) message.add_header(str("P-Asserted-Identity"), asserted);
}

}  // namespace response_steps

template <class Leg>
void set_response_contact_on(Leg& leg, sip_message& response, const sip_message& request) {
  leg.set_request_contact(response, response_steps::contact_user(leg.auth_credentials, request));
}

template <class Leg>
void answer_request_on(Leg& leg, int32_t code, const str& reason, uint32_t cseq, const str& cseq_method,
                       const str& header_name, const str& header_value) {
  sip_message& request = leg.received_request;
  if (request.method.empty() || request.cseq != cseq || request.cseq_method != cseq_method) return;
  sip_message response(code, reason, request);
  set_response_contact_on(leg, response, request);
  response_steps::add_agent_and_identity(response, leg.response_pai);
  if (!header_name.empty()) response.add_header(header_name, header_value);
  response.port = leg.port_index;
  response.domain = leg.domain_id;
  send_packet(response);
  if (code >= 200) leg.received_request = sip_message();
}

template <class Leg>
void answer_ok_on(Leg& leg, const sip_message& request) {
  answer_request_on(leg, 200, str("Ok"), request.cseq, request.cseq_method, str(), str());
}

template <class Leg>
bool matches_pending_on(Leg& leg, const sip_message& response) {
  const str tag = name_addr(response.from).tag();
  for (const sip_message* stored : {&leg.last_invite, &leg.last_request}) {
    if (stored->method.empty()) continue;
    if (stored->cseq == response.cseq && stored->cseq_method == response.cseq_method &&
        name_addr(stored->from).tag() == tag)
      return true;
  }
  return false;
}

template <class Leg>
void receive_cancel_on(Leg& leg, const sip_message& cancel) {
  answer_ok_on(leg, cancel);
  if (leg.connect_time != 0) {
    // The answer crossed the CANCEL: the call is ended with BYE.
    leg.send_bye(leg.local_party.tag());
  } else {
    leg.send_invite_response(487, str("Request Terminated"));
    leg.state_code = 487;
  }
  out_hangup(leg.port_index, str("cancel"), leg.vq_session_report());
}

// The RAck names the reliable provisional response: its RSeq, then the
// CSeq number and method of the INVITE it answered.
template <class Leg>
void answer_prack_on(Leg& leg, const sip_message& prack) {
  answer_ok_on(leg, prack);
  str rack = prack.get_header(str("RAck"), str());
  stop_message_repetition(prack.call_id, rack.field(1, ' ').to_unsigned(), rack.field(2, ' '));
}
