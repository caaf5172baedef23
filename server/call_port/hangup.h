// Hang-up of a call leg: the one SIP message that fits the leg's state (BYE
// when connected, the final response of an unanswered incoming leg, CANCEL
// of an outgoing INVITE under way), then the media side is stopped and the
// leg left to its 8-second RTP time-out. A second request arms a forced
// clean-up 30 seconds later; any later one only logs.
//
// Written once for any leg type with the fields and operations used here,
// so that it is tested on a double of the leg; call_port::send_hangup
// applies it (hangup.cpp). arm_force_cleanup is a free function of the
// leg, found by argument-dependent lookup. Server side,
// srv_run_mutex held.
#pragma once

#include "foundation/log.h"
#include "foundation/str.h"
#include "server/call_port/leg_log.h"

namespace hangup_steps {

constexpr int32_t rtp_timeout_s = 8;       // the media side ends the leg after this
constexpr int32_t force_cleanup_s = 30;    // at the latest after a second hang-up request
inline const char* const forced_cleanup = "forced_cleanup";

template <class Leg>
void repeat(Leg& leg) {
  if (!leg.end_reason.equals_cstring(forced_cleanup)) {
    arm_force_cleanup(leg, force_cleanup_s);
    leg.end_reason = str(forced_cleanup);
    log_leg(log_cat_media, 5, leg.domain_id, [&] {
      return str::format("Port %d: 30 seconds callback set for force cleanup", fmt_int(leg.port_index));
    });
    return;
  }
  log_leg(log_cat_media, 5, leg.domain_id, [&] {
    return str::format("Port %d: Port was already in state %s", fmt_int(leg.port_index), fmt_str(leg.end_reason));
  });
}

template <class Leg>
void send_message(Leg& leg) {
  if (leg.connect_time != 0) {
    leg.send_bye(leg.remote_party.tag());
  } else if (leg.incoming) {
    leg.send_invite_response(leg.state_code, leg.answer_reason);
  } else if (leg.invite_outstanding) {
    leg.send_cancel();
  } else {
    log_leg(log_cat_media, 1, leg.domain_id,
            [&] { return str::format("Port %d: Could not cancel the call", fmt_int(leg.port_index)); });
  }
}

}  // namespace hangup_steps

template <class Leg>
void hang_up(Leg& leg, const str& reason) {
  if (leg.hangup_sent) return hangup_steps::repeat(leg);
  leg.hangup_sent = true;
  log_leg(log_cat_media, 8, leg.domain_id, [&] {
    return str::format("Port %d: Send hangup with reason %s", fmt_int(leg.port_index), fmt_str(reason));
  });
  leg.end_reason = reason;
  leg.disconnect_reason_code = str("OR");
  hangup_steps::send_message(leg);
  leg.send_rtcp_bye(str("Disconnect Call"));
  leg.sending = false;
  leg.local_sdp.set_audio_direction(str("sendrecv"));
  leg.media_watch = false;
  leg.set_rtp_timeout(hangup_steps::rtp_timeout_s);
}
