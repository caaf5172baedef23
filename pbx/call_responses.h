// What the SIP responses on the legs the system placed do to a call: the
// leg's bookkeeping (code, ring and connect times, user agent, source),
// transfer progress for the phone that asked for a transfer, and then the
// reaction of the call-object kind that owns the call. Where a kind leaves
// a stage to the default, the call behaves as a plain call: the caller hears
// ring-back, the answer ends the other ringing legs, a failure hangs up.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// A response on a leg, from the server (up message kind 22) or made up by
// the system (flag set).
struct call_response {
  str port;              // the leg's port index text (legs column id)
  int32_t code = 0;
  str reason;
  uint32_t cseq = 0;
  str method;
  str media_direction;   // of the leg's remote session description
  str contact;           // the only Contact of the response, else empty
  bool has_sdp = false;  // the server's media flag
  str early_media;       // P-Early-Media of a 180-199
  str body;              // the status line, for transfer progress
  str user_agent;
  bool flag = false;     // internal: made up by the kinds or call routing; never set by the bus
  // Not 0 only in the answer that a pickup makes up (drop_call_after_connect)
  // for a leg it has already connected: the leg it was connected with.
  int32_t joined_leg = 0;
};

void handle_call_response(const call_response& response);

// Sees every response whose leg exists, before it is handled. Null in the
// program; tests set it. leg is the row id in table legs.
extern void (*call_response_observer)(int32_t leg, const call_response& response);
