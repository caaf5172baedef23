#include "server/call_port/call_port.h"
#include "server/media/media_standin.h"

void set_port_playback_speed(call_port& leg, int32_t speed) { leg.player.speed = speed; }
void set_moh_gain(call_port& leg, int32_t gain) { leg.moh_gain = gain; }
void set_moh_gain_step(call_port& leg, int32_t step) { leg.moh_gain_step = step; }
void set_moh_gain_target(call_port& leg, int32_t target) { leg.moh_gain_target = target; }
void set_call_mute(call_port& leg, bool flag) { leg.call_muted = flag; }
void set_fax_detection(call_port& leg, bool flag) { leg.fax_detection = flag; }
