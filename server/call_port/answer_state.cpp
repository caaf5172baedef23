// The call_port members of the answer state: the steps of answer_state.h
// applied to the record, with the few record operations they name
// differently. Server side, srv_run_mutex held.
#include "server/call_port/call_port.h"
#include "server/call_port/invite_headers.h"
#include "server/call_port/port_table.h"
#include "server/core/call_events.h"

// Found by argument-dependent lookup from the steps; declared before the
// header so that every instantiation below sees them.
void report_media_direction(call_port& leg, const str& mode);
void resume_sending(call_port& leg);
void forget_linked_receive_state(call_port& leg);

#include "server/call_port/answer_state.h"

void report_media_direction(call_port& leg, const str& mode) { out_media_direction(leg.port_index, mode); }

// Back from hold: the comfort-noise count of an inactive stream no longer
// applies.
void resume_sending(call_port& leg) { leg.media_inactive = false; }

// The legs taking this leg's RTP drop the frames they queued from it, which
// belong to the stream before the change.
void forget_linked_receive_state(call_port& leg) {
  for (int32_t index : leg.rtp_destinations) {
    call_port* other = call_port_at(index);
    if (other != nullptr && !other->is_free()) other->end_sender_event(leg.port_index, 0);
  }
}

void call_port::set_sdp_role() { answer_steps::set_sdp_role(*this); }
void call_port::update_session() { update_session_on(*this); }
void call_port::prepare_answer_codecs() { prepare_answer_codecs_on(*this); }
void call_port::connect() { connect_on(*this); }
void call_port::apply_answer() { apply_answer_on(*this); }
void call_port::apply_local_codecs() { apply_local_codecs_on(*this); }
void call_port::answer_with_sdp(const sip_message& request) { answer_with_sdp_on(*this, request); }
