// Control-side messages that set a call leg's dialog state (kind 65) and the
// remote-party identity its far end sees (kind 62).
//
// The builders only turn resolved values into one message; reading and
// updating the leg's rows, expanding the prompt macros and starting a
// capture are the call control's part before it posts. Pure functions; any
// thread. The posts run on a control-side thread (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The values of one kind-65 message, as the server will read them.
struct dialog_state_fields {
  str call_id;               // the leg's id column
  int32_t max_duration = 0;  // seconds
  str prompt_list;           // after macro expansion; empty: nothing to play
  bool loop = false;
  bool end_notice = false;
  str conference;  // room number; empty or "0": none
  bool cache = false;
  int32_t code = 0;  // 1000 added to an ending code marks a fork that lost
  str reason;
  int32_t cobj_id = 0;  // call object being captured; 0: no capture
  str capture_dir;      // with cobj_id
  bool chair = false;
  str proxy_peer;  // id of the leg whose proxy mode this leg takes over
};

// Kind 65. Tag 121 only for codes 180 ("true") and 183 ("false"); the
// capture tags only when cobj_id is above 0 and the code is 299 or less.
str build_dialog_state_set(const dialog_state_fields& fields);

// Kind 62.
str build_dialog_cid_set(const str& call_id, const str& identity);
