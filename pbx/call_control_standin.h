// What the call control does with the events of its legs: responses, DTMF,
// hold, REFER, codec changes and client matter codes, and the longest call a
// domain allows. Hang-ups and ends of played files: pbx/leg_events.h.
//
// Stand-in until call control exists: each operation finds the leg's row in
// table legs (logging the fixed "not found" line when there is none) and
// hands the record to an observer that tests install; nothing else happens.
// Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// A response on a leg.
struct call_response {
  str port;              // the leg's port index text (legs column id)
  int32_t code = 0;
  str reason;
  uint32_t cseq = 0;
  str method;
  str media_direction;   // of the leg's remote session description
  str contact;           // the only Contact of the response, else empty
  bool has_sdp = false;
  str early_media;       // P-Early-Media of a 180-199
  str body;
  str user_agent;
  bool flag = false;     // never set by the bus
};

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

void handle_call_response(const call_response& response);
void on_leg_dtmf(const leg_notice& notice);
void hold_call(const leg_notice& notice);
void refer_call(const leg_refer& refer);
// Logs "Use codec %s for call-leg %s".
void on_leg_codec_change(const leg_notice& notice);
// Stores the code in the call object's column cmc.
void set_client_matter_code(int32_t call, const str& code);
// The domain's max_call_duration when above 0, else the system setting (s).
int32_t get_max_call_duration(int32_t domain);

// Null in the program; tests set them. leg is the row id in table legs.
extern void (*call_response_observer)(int32_t leg, const call_response& response);
extern void (*leg_notice_observer)(const char* operation, int32_t leg, const leg_notice& notice);
extern void (*leg_refer_observer)(int32_t leg, const leg_refer& refer);
