// What the call control does with the events of its legs: DTMF and REFER.
// Responses: pbx/call_responses.h; hang-ups and ends of played files:
// pbx/leg_events.h; codecs: pbx/leg_codec.h; hold: pbx/call_hold.h; client
// matter codes: pbx/client_matter_codes.h.
//
// Stand-in until call control exists: each operation finds the leg's row in
// table legs (logging the fixed "not found" line when there is none) and
// hands the record to an observer that tests install; nothing else happens.
// Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/call_responses.h"

// One value about a leg: a DTMF digit, a media direction or a codec name.
struct leg_notice {
  str port;
  str value;
};

struct leg_refer {
  str port;
  str refer_to;
  str referred_by;
  str user_agent;
  uint32_t cseq = 0;
};

void on_leg_dtmf(const leg_notice& notice);
void refer_call(const leg_refer& refer);

// Null in the program; tests set them. leg is the row id in table legs.
extern void (*leg_notice_observer)(const char* operation, int32_t leg, const leg_notice& notice);
extern void (*leg_refer_observer)(int32_t leg, const leg_refer& refer);
