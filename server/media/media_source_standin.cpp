#include "server/call_port/standin_tell.h"
#include "server/media/media_standin.h"

void call_port::set_playfile(const str& list, bool cache) {
  play_open_flag = cache;
  if (list == play_spec) return;  // the same list plays on
  player.speed = 1;
  play_spec = list;
  standin_tell(*this, str("play ") + list);
  determine_pt_mode();
}

void call_port::set_mohfile(const str& source, const str& seek) {
  if (source == moh_spec) return;
  moh_spec = source;
  moh_reader.file = source;
  moh_reader.seek = seek;
  determine_pt_mode();
  start_sending();
}

void set_port_playback_speed(call_port& leg, int32_t speed) { leg.player.speed = speed; }
void set_moh_gain(call_port& leg, int32_t gain) { leg.moh_gain = gain; }
void set_moh_gain_step(call_port& leg, int32_t step) { leg.moh_gain_step = step; }
void set_moh_gain_target(call_port& leg, int32_t target) { leg.moh_gain_target = target; }
void set_call_mute(call_port& leg, bool flag) { leg.call_muted = flag; }
void set_fax_detection(call_port& leg, bool flag) { leg.fax_detection = flag; }
