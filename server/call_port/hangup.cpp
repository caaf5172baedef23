// call_port::send_hangup: the steps of hangup.h applied to the record. The
// forced clean-up uses the RTP time-out timer, whose callback erases a leg
// whose end reason says so. Server side, srv_run_mutex held.
#include "foundation/clock.h"
#include "foundation/timer.h"
#include "server/call_port/call_port.h"
#include "server/media/media_timeouts.h"
#include "server/media/rtcp.h"

void arm_force_cleanup(call_port& leg, int32_t seconds);

#include "server/call_port/hangup.h"

// Armed directly, not through set_rtp_timeout: a detected hang-up tone keeps
// that one from moving, and the clean-up must come all the same.
void arm_force_cleanup(call_port& leg, int32_t seconds) {
  leg.rtp_timeout_timer.callback(sip_timer_queue, seconds_to_ns(seconds), callback_argument(&rtp_hangup, leg.port_index));
}

void call_port::send_hangup(const str& reason) { hang_up(*this, reason); }
