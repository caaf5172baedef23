#include "server/media/rfc4733_events_standin.h"

#include "server/call_port/call_port.h"
#include "server/call_port/standin_tell.h"

str dtmf_tone_fill(dtmf_tone&, int32_t, int32_t samples) { return str::str_repeat('\0', 2 * samples); }

// Stand-in: the relayed event ends at once, so audio flows again.
void call_port::send_rtp_event() {
  for (sender_queue& q : senders) {
    if (q.source_port < 0 || q.audio_mode) continue;
    q.read = q.write;
    q.audio_mode = true;
  }
}
