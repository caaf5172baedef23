// Every SIP request that reaches an existing call leg: retransmission and
// loop filters, the hold of a new incoming call until the control side has
// given its policy, the digest check, the session description, the
// new-call report, and the handler of each method once the leg has a state.
#include "foundation/clock.h"
#include "foundation/ip_address.h"
#include "foundation/str_util.h"
#include "foundation/text_constants.h"
#include "foundation/timer.h"
#include "server/auth/digest.h"
#include "server/call_port/call_port.h"
#include "server/call_port/incoming_requests.h"
#include "server/call_port/port_log.h"
#include "server/call_port/signalling_standin.h"
#include "server/core/call_events.h"
#include "server/registrar/reg_instance.h"
#include "server/sip/sip_packet_log.h"
#include "server/transport/known_callids.h"
#include "server/transport/send_path.h"

namespace {

constexpr size_t held_request_limit = 10;
constexpr int cleanup_seconds = 10;

const bool cleanup_named = (set_callback_name(&call_port::cleanup_hangup, "call_port::cleanup_hangup"), true);

// A name-addr as the control side takes it: display name and URI only.
str bare_party(const name_addr& party) {
  name_addr copy(party);
  name_addr bare(copy.get_uri());
  if (!copy.get_display_name().empty()) bare.set_display_name(copy.get_display_name());
  return bare.compose();
}

void answer_directly(const sip_message& request, int32_t code, const str& reason) {
  send_packet(sip_message(code, reason, request));
}

void send_trying_once(call_port& leg, const sip_message& request) {
  if (leg.trying_sent) return;
  answer_directly(request, 100, reason_trying);
  leg.trying_sent = true;
}

// Keeps at most the limit, dropping the oldest with one line.
void hold_request(std::vector<sip_message>& held, const sip_message& request, bool security) {
  held.push_back(request);
  if (!security || held.size() <= held_request_limit) return;
  if (should_log(log_cat_sip, 4))
    log_add_message_global(log_cat_sip, 4, 0,
                           str::format("Security has %d pending packets", fmt_int(static_cast<int32_t>(held.size()))),
                           empty_str);
  held.erase(held.begin());
}

incoming_leg_request leg_request_fields(call_port& leg, sip_message& request) {
  incoming_leg_request r;
  r.port = leg.port_index;
  r.call_id = leg.call_id;
  r.from = bare_party(request.from);
  r.to = bare_party(request.to);
  r.request_target = called_address(request);
  r.trunk = leg.trunk_id;
  r.p_preferred_identity = request.get_header(header_p_preferred_identity, str());
  r.registration = find_source_registration(request);
  r.transport = transport_endpoint_to_string(request.transport, request.source);
  r.connection = leg.connection_key;
  r.p_asserted_identity = request.get_header(header_p_asserted_identity, str());
  r.remote_party_id = request.get_header(header_remote_party_id, str());
  return r;
}

void post_policy_request(call_port& leg, sip_message& request) {
  incoming_leg_request r = leg_request_fields(leg, request);
  if (!request.bodies.empty() && !request.bodies.front().texts.empty()) r.body = request.bodies.front().texts.front();
  if (r.body.empty()) r.body = request.body;
  r.source = request.source;
  out_call_leg_policy_request(r);
}

void post_incoming_call(call_port& leg, sip_message& request) {
  incoming_leg_request r = leg_request_fields(leg, request);
  r.replaces = request.get_header(header_replaces, str());
  r.codec = leg.tx_codec;
  r.privacy = privacy_requested(request);
  r.auto_answer = auto_answer_word(request);
  if (!request.contact.empty()) r.contact = name_addr(request.contact.front()).to_string();
  for (const name_addr& entry : request.history_info) r.history_info.push_back(name_addr(entry).to_string());
  r.diversion = request.get_header(header_diversion, str());
  r.user_agent = leg.callee_user_agent;
  out_incoming_call(r);
}

// False when the request is a retransmission or an ACK, which ends here.
bool first_sight(call_port& leg, sip_message& request) {
  const str& method = request.method;
  if (method == method_ack) {
    if (request.cseq == leg.received_invite.cseq) {
      leg.received_invite = sip_message();
      leg.process_message_sdp(request);
    }
    return false;
  }
  if (method == method_invite) {
    if (!leg.received_invite.is_empty() && leg.received_invite.cseq == request.cseq) return false;
    leg.received_invite = request;
    return true;
  }
  if (method == method_cancel) {
    if (leg.received_invite.is_empty() || leg.received_invite.cseq != request.cseq) return false;
    leg.received_request = request;
    return true;
  }
  if (!leg.received_request.is_empty() && request.cseq <= leg.received_request.cseq) return false;
  leg.received_request = request;
  return true;
}

// The challenge (or refusal) is out: the leg waits 10 seconds for an
// authenticated request and answers under a fresh local tag meanwhile.
void after_challenge(call_port& leg) {
  leg.cleanup_timer.callback(sip_timer_queue, seconds_to_ns(cleanup_seconds),
                             callback_argument(&call_port::cleanup_hangup, leg.port_index));
  str old_tag = leg.local_party.tag();
  str new_tag = random_id(10);
  leg.local_party.set_tag(new_tag);
  rename_known_callid(leg.call_id, old_tag, new_tag);
}

void refuse_description(call_port& leg, const sip_message& request) {
  if (port_should_log(log_cat_media, 5, leg.domain_id))
    port_log(log_cat_media, 5, leg.domain_id,
             str::format("Port %d: Process sdp returned failed", fmt_int(leg.port_index)));
  if (request.method == method_invite)
    leg.send_invite_response(415, reason_unsupported_media_type);
  else
    leg.answer_request(415, reason_unsupported_media_type, request.cseq, request.method, str(), str());
}

void dispatch(call_port& leg, sip_message& request) {
  const str& m = request.method;
  if (m == method_invite) return leg.apply_answer();
  if (m == method_cancel) return leg.receive_cancel(request);
  if (m == method_bye) return leg.receive_bye(request);
  if (m == method_info) return leg.receive_info(request);
  if (m == method_refer) return leg.receive_refer(request);
  if (m == method_prack) return leg.answer_prack(request);
  if (m == method_update) return leg.answer_with_sdp(request);
  if (m == method_options || m == method_notify) return leg.answer_ok(request);
  leg.answer_request(501, reason_not_implemented, request.cseq, request.method, str(), str());
}

}  // namespace

void call_port::reset_request_state() {
  remote_transport = transport_type();
  received_request = sip_message();
  state_given = false;
  held_requests.clear();
  refer_subscription = str();
  remote_body_text = str();
  answer_applied = false;
  transaction_lifetime = 0;
  sent_pracks.clear();
  next_rseq = 0;
}

void (*process_port_request_observer)(call_port& leg, sip_message& request, bool replay) = nullptr;

void process_port_request(call_port& leg, sip_message& request, bool replay) {
  if (process_port_request_observer) return process_port_request_observer(leg, request, replay);
  log_sip_rx(request, leg.domain_id, leg.port_index);
  if (!replay) {
    leg.note_remote_capabilities(request);
    leg.peer_address = request.source;
    leg.remote_transport = request.transport;
    if (!first_sight(leg, request)) return;
    if (leg.matches_pending(request)) {
      answer_directly(request, 482, reason_loop_detected);
      return;
    }
  }
  if (!leg.call_admitted && leg.incoming) {
    if (!leg.trunk_call_reported) {
      post_policy_request(leg, request);
      leg.trunk_call_reported = true;
    }
    hold_request(leg.auth_held_requests, request, true);
    send_trying_once(leg, request);
    return;
  }
  if (check_port_request(leg, request)) {
    after_challenge(leg);
    return;
  }
  leg.cleanup_timer.clear();
  request.authenticated = true;
  if (!leg.process_message_sdp(request)) {
    refuse_description(leg, request);
    return;
  }
  if (leg.state_given) {
    dispatch(leg, request);
    return;
  }
  if (!leg.user_call_reported && request.method == method_invite) {
    post_incoming_call(leg, request);
    leg.user_call_reported = true;
  }
  hold_request(leg.held_requests, request, false);
  send_trying_once(leg, request);
}
