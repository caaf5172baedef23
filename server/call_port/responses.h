// Responses of a call leg: to the INVITE that opened it and to the last
// other request received on it, the Contact of responses, reliable
// provisional responses (RFC 3262: RSeq starts at a random number and rises
// by one per reliable response of an INVITE), the matching of responses to
// the leg's pending requests, and the handling of a received CANCEL and
// PRACK. BYE and REFER senders as well.
//
// Written once for any leg type with the fields and operations used here,
// so that it is tested on a double of the leg; the call_port members apply
// it. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"
#include "foundation/str_util.h"
#include "server/call_port/signalling.h"
#include "server/sip/sip_message.h"
#include "server/transport/pending_packet.h"
#include "server/transport/send_path.h"
#include "server/trunks/trunk_standin.h"

namespace response_steps {

// The Contact user of a response: the first account name when it has no
// domain part, else the user (or tel number) of the answered request's To.
inline str contact_user(const std::vector<str>& account_names, sip_message& request) {
  str first = account_names.empty() ? str() : account_names.front();
  if (!first.empty() && first.find_char('@') < 0) return first;
  return request.to.get_uri().user_or_number();
}

// Reliable provisional responses need a trunk that allows them; a leg
// without trunk, or whose trunk is unknown, may use them.
inline bool trunk_allows_100rel(const str& trunk_key) {
  if (trunk_key.empty()) return true;
  srv_run_mutex.must_own("send_invite_response", 1);
  auto it = trunk_table.find(trunk_key);
  return it == trunk_table.end() || it->second.prack;
}

inline void add_agent_and_identity(sip_message& message, const str& asserted) {
  str agent = user_agent_value();
  if (!agent.empty()) message.add_header(str("User-Agent"), agent);
  if (!asserted.empty()) message.add_header(str("P-Asserted-Identity"), asserted);
}

// RFC 3262 7.1: the first reliable response to an INVITE takes a random
// number below 2^31, each further one the next.
template <class Leg>
uint32_t next_rseq(Leg& leg) {
  const uint32_t cseq = leg.received_invite.cseq;
  if (leg.rseq == 0 || leg.rseq_call_id != leg.call_id || leg.rseq_cseq != cseq) {
    leg.rseq = random_range(1, 0x80000000u);
    leg.rseq_call_id = leg.call_id;
    leg.rseq_cseq = cseq;
  } else {
    leg.rseq++;
  }
  return leg.rseq;
}

}  // namespace response_steps

template <class Leg>
void set_response_contact_on(Leg& leg, sip_message& response, sip_message& request) {
  leg.set_contact(response, response_steps::contact_user(leg.account_names, request));
}

// Require and RSeq on a provisional response when the peer and the trunk
// allow reliability.
template <class Leg>
void add_reliable_headers_on(Leg& leg, sip_message& response) {
  if (response.status < 101 || response.status > 199 || !leg.remote_supports_100rel) return;
  if (!response_steps::trunk_allows_100rel(leg.trunk_key)) return;
  response.add_header(str("Require"), str("100rel"));
  response.add_header(str("RSeq"), str::str_unsigned(response_steps::next_rseq(leg)));
}

template <class Leg>
void send_invite_response_on(Leg& leg, int32_t code, const str& reason) {
  if (leg.is_repeated_final_response(code)) return;
  sip_message response(code, reason, leg.received_invite);
  set_response_contact_on(leg, response, leg.received_invite);
  leg.add_supported_list(response);
  response.add_header(str("Allow-Events"), str("refer"));
  response.add_header(str("Accept"), str("application/sdp"));
  response_steps::add_agent_and_identity(response, leg.p_asserted_identity);
  add_reliable_headers_on(leg, response);
  leg.set_response_transport(response);
  send_packet(response);
}

template <class Leg>
void answer_request_on(Leg& leg, int32_t code, const str& reason, uint32_t cseq, const str& cseq_method,
                       const str& header_name, const str& header_value) {
  sip_message& request = leg.received_request;
  if (request.method.empty() || request.cseq != cseq || request.cseq_method != cseq_method) return;
  sip_message response(code, reason, request);
  set_response_contact_on(leg, response, request);
  response_steps::add_agent_and_identity(response, leg.p_asserted_identity);
  if (!header_name.empty()) response.add_header(header_name, header_value);
  leg.set_response_transport(response);
  send_packet(response);
  if (code >= 200) leg.received_request = sip_message();
}

template <class Leg>
void answer_ok_on(Leg& leg, sip_message& request) {
  answer_request_on(leg, 200, str("Ok"), request.cseq, request.cseq_method, str(), str());
}

template <class Leg>
bool matches_pending_on(Leg& leg, sip_message& response) {
  for (sip_message* stored : {&leg.pending_invite, &leg.pending_request}) {
    if (stored->method.empty()) continue;
    if (stored->cseq == response.cseq && stored->cseq_method == response.cseq_method &&
        stored->from.tag() == response.from.tag())
      return true;
  }
  return false;
}

template <class Leg>
void receive_cancel_on(Leg& leg, sip_message& cancel) {
  answer_ok_on(leg, cancel);
  if (leg.connect_time != 0) {
    // The answer crossed the CANCEL: the call is ended with BYE.
    leg.send_bye(leg.local_party.tag());
  } else {
    leg.send_invite_response(487, str("Request Terminated"));
    leg.answer_code = 487;
  }
  leg.report_hangup(str("cancel"));
}

template <class Leg>
void answer_prack_on(Leg& leg, sip_message& prack) {
  answer_ok_on(leg, prack);
  str rack = prack.get_header(str("RAck"), str());
  stop_message_repetition(prack.call_id, rack.field(1, ' ').to_unsigned(), rack.field(2, ' '));
}

// The BYE carries the remote tag held before; the leg's remote party takes
// the given tag for what follows.
template <class Leg>
void send_bye_on(Leg& leg, const str& tag) {
  sip_message bye(method_bye, leg.local_party, leg.remote_party, leg.call_id, method_bye);
  if (!leg.reason_header.empty()) bye.add_header(str("Reason"), leg.reason_header);
  leg.remote_party.set_tag(tag);
  leg.hangup_time = now_ns();
  leg.send_request(bye);
}

template <class Leg>
void send_refer_on(Leg& leg, const str& refer_to) {
  sip_message refer(method_refer, leg.local_party, leg.remote_party, leg.call_id, method_refer);
  refer.add_header(str("Refer-To"), refer_to);
  leg.send_request(refer);
}
