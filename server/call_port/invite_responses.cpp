// Responses to a call leg's own INVITE, and the small senders they use.
#include "server/call_port/invite_responses.h"

#include "server/call_port/call_port.h"
#include "server/core/call_events.h"
#include "server/transport/pending_packet.h"

void call_port::process_invite_response(sip_message& response) { process_invite_response_on(*this, response); }

void call_port::clear_pending_request(const sip_message&) { last_request.clear(); }

void call_port::send_prack(const str& tag, const str& rack) { send_prack_on(*this, tag, rack); }

void call_port::send_ack(const str& tag) { send_ack_on(*this, tag); }

// The INVITE's own record knows where it went and how: the ACK follows it.
void call_port::send_failure_ack(sip_message& response) {
  if (!acknowledge_invite_failure(response)) send_failure_ack_on(*this, response);
}

void call_port::report_response(const sip_message& response, int32_t code, const str& reason,
                                const str& media_direction, const str& contact, bool has_sdp,
                                const str& early_media) {
  post_call_response(port_index, code, reason, response.cseq, response.cseq_method, media_direction, contact,
                     has_sdp, early_media, response.text, callee_user_agent);
}
