// Hold and resume of an established call: a re-INVITE's SDP direction
// (up message kind 19) or a CSTA request. The holding leg becomes
// "holding", the other "onhold" and hears music on hold while neither
// relays media to the other; a resume connects them again. The call's kind
// decides whether the other party is touched at all; the hold time is kept
// in the call object (hs while open, dh accumulated). Trunk legs' holds are
// ignored, except that a resume on a Teams trunk ends a Teams transfer that
// kept the leg on hold.
//
// Control side only (ctrl_run_mutex held).
#pragma once

#include "foundation/str.h"

struct hold_request {
  str call_id;    // the leg that holds or resumes (legs column id)
  str direction;  // "recvonly", "sendonly" or "inactive": hold; anything else: resume
};

bool is_hold_direction(const str& direction);
void hold_call(const hold_request& request);
