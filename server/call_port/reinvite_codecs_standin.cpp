#include "server/call_port/port_table.h"
#include "server/call_port/standin_tell.h"
#include "server/standin_observer_standin.h"

bool call_port::can_reinvite() const {
  if (state_code < 200 || rtp_destinations.size() != 1) return false;
  call_port* other = call_port_at(*rtp_destinations.begin());
  return other != nullptr && other->state_code >= 200;
}

void call_port::set_peer() { connected_port = rtp_destinations.size() == 1 ? *rtp_destinations.begin() : -1; }

void call_port::reinvite_for_peer() { standin_tell(*this, str("reinvite ") + str::str_int(connected_port)); }

void call_port::set_codec_preference(const str& names, bool lock, const str& dtmf, int32_t count) {
  codec_list_text = names;
  codec_lock = lock;
  inband_dtmf_mode = dtmf;
  codec_limit = count;
}

void load_codec_preference() { standin_report("load_codec_preference", {}); }
