// The INVITE of an outgoing leg: the leg's offer and the headers the
// control side asked for; it arms the ring time limit once per target.
#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/text_constants.h"
#include "foundation/timer.h"
#include "server/call_port/call_port.h"
#include "server/call_port/invite_headers.h"
#include "server/call_port/leg_trunk.h"
#include "server/call_port/port_table.h"
#include "server/call_port/ring_tone_header.h"
#include "server/call_port/signalling.h"
#include "server/call_port/signalling_standin.h"
#include "server/core/server_settings.h"
#include "server/trunks/trunk.h"

namespace {

const bool ring_timeout_named = (set_callback_name(&ring_timeout, "call_port::erase_call_port"), true);

// History-Info and P-Early-Media go only to a trunk, and only with the
// first INVITE to a target.
void add_trunk_headers(call_port& leg, sip_message& invite) {
  trunk* t = find_leg_trunk(leg.trunk_id, "send_invite");
  if (!t) return;
  if (static_cast<int32_t>(leg.history_info.size()) >= t->use_history) invite.set_history_info(leg.history_info);
  if (t->ignore_18x_sdp) invite.add_header(str("P-Early-Media"), str("supported"));
}

}  // namespace

void ring_timeout(int32_t port_number) {
  if (port_number < 0 || port_number >= call_port_count) return;
  call_port* leg = call_port_at(port_number);
  if (leg && !leg->is_free()) leg->send_hangup(str("timeout"));
}

void call_port::send_invite() {
  sip_message invite(method_invite, local_party, remote_party, call_id, method_invite);
  oa_state = 3;
  set_sdp_role();
  invite.bodies.emplace_back(local_sdp);
  invite.add_header(header_allow_events, str("refer"));
  supported_list(*this, invite);
  invite.add_header(header_accept, str("application/sdp"));
  str agent = user_agent_value();
  if (!agent.empty()) invite.add_header(header_user_agent, agent);
  if (!ring_tone.empty())
    add_ring_tone_header(invite, ring_tone, is_webrtc ? str("Brixa-WebRTC") : callee_user_agent, call_info_urls);
  if (!diversion.empty()) invite.add_header(header_diversion, diversion);
  if (!spam_score.empty() && trunk_id.empty()) invite.add_header(str("X-SPAM-Score"), spam_score);
  bool first = !answer_applied;
  if (first && !trunk_id.empty()) add_trunk_headers(*this, invite);
  if (!in_reply_to.empty()) invite.add_header(header_in_reply_to, in_reply_to);
  invite_outstanding = true;
  int32_t ring_seconds = srv_read_registry(reg_max_ring_duration).to_int();
  if (first && ring_seconds >= 1)
    ring_timer.callback(sip_timer_queue, seconds_to_ns(ring_seconds), callback_argument(&ring_timeout, port_index));
  transaction_lifetime = 0;
  if (!siprec_metadata.empty()) invite.bodies.emplace_back(siprec_metadata.to_xml(), str("application/rs-metadata+xml"));
  if (!geolocation.empty()) {
    invite.add_header(str("Geolocation"), geolocation);
    invite.add_header(str("Geolocation-Routing"), str("no"));
  }
  answer_applied = true;
  sent_pracks.clear();
  send_request(invite);
}
