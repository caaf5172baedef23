// The state code by which the control side steers a call leg: below 200 an
// outgoing leg sends its INVITE and an incoming one rings, 200-299 connects
// an incoming leg, 300 and above ends the leg; above 1000 is the code less
// 1000 for a fork that lost ("Call completed elsewhere" on the CANCEL).
//
// Written once for any leg type that has the fields and operations used
// here, so that the transitions are tested on a small double of the leg;
// set_port_state applies it to a call_port. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/str.h"
#include "server/call_port/leg_log.h"

namespace state_code_steps {

// No codec in common with the remote offer: the leg is refused with 415.
template <class Leg>
void refuse_media(Leg& leg) {
  log_leg(log_cat_media, 5, leg.domain_id,
          [&] { return str::format("Port %d: Available codec list is empty", fmt_int(leg.port_index)); });
  leg.state_code = 415;
  leg.answer_reason = str("Unsupported Media Type");
  leg.send_hangup(str("bye"));
}

template <class Leg>
void act_on_new_code(Leg& leg, int32_t code, int32_t old) {
  if (code >= 300) {
    leg.send_hangup(str("bye"));
  } else if (code >= 200) {
    if (!leg.incoming) return;
    // Without an offer there is nothing to refuse yet: connecting builds
    // the list and sends the leg's offer (or refuses when none is left).
    if (leg.available_codecs.empty() && !leg.remote_sdp.is_empty()) refuse_media(leg);
    else leg.connect();
  } else if (!leg.incoming) {
    // The INVITE goes out on the leg's first early state only: a later
    // provisional code (ringing after trying) must not start a second
    // INVITE while the first is still outstanding.
    if (old != 0) return;
    leg.update_available_codecs();
    leg.write_media_attributes();
    leg.invite_time = now_ns();
    leg.progress_state = str("NR");
    leg.send_invite();
  } else {
    leg.prepare_answer_codecs();
    // An INVITE without offer has no codec yet and still rings.
    if (leg.available_codecs.empty() && !leg.remote_sdp.is_empty()) refuse_media(leg);
  }
}

}  // namespace state_code_steps

// The caller has set the leg's state_given flag, so that the requests
// replayed here are dispatched instead of held again.
template <class Leg>
void apply_state_code(Leg& leg, int32_t code, const str& reason) {
  if (leg.state_code >= 200 && code < 200) return;  // a final state never goes back
  if (leg.state_code >= 300) return;                // an ended leg keeps its state
  log_leg(log_cat_media, 8, leg.domain_id, [&] {
    return str::format("Port %d: state code from %d to %d", fmt_int(leg.port_index), fmt_int(leg.state_code),
                       fmt_int(code));
  });
  const int32_t old = leg.state_code;
  if (code > 1000) {
    code -= 1000;
    leg.cancel_elsewhere = true;
  }
  leg.state_code = code;
  leg.answer_reason = reason;
  // Taken out first: a request that is held again waits for the next state
  // instead of coming round here once more.
  auto held = std::move(leg.held_requests);
  leg.held_requests.clear();
  for (auto& request : held) process_port_request(leg, request, true);
  if (code != old) state_code_steps::act_on_new_code(leg, code, old);
}
