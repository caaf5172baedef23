// The "caller" kind of a call object (System-placed calls): a view built on
// the stack for one event from the call object id and a leg (0: the primary
// leg).
//
// Stand-in until the kind exists: it cannot serve a call, so every handler
// logs and hangs the call up (pbx/cobj_kind_standin.h); tests see each call
// through cobj_kind_observer. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/call_responses.h"

class caller_cobj {
 public:
  caller_cobj(int32_t cobj, int32_t leg);
  void on_connect(const call_response& response);
  void on_failure(int32_t code, const call_response& response, const str& contact, const str& status_line);
  void on_hangup(int32_t leg, int32_t primary_leg);
  void on_audio_end();

  // A due time-out of the call (type and argument as armed): seen by tests only.
  void on_timeout(const str& type, const str& arg, int32_t leg);

  // Whether a hold (or resume) of the call is carried out: false: the call goes on without music on hold.
  bool on_hold(bool primary);

 private:
  int32_t cobj_;
  int32_t leg_;  // the call's primary leg unless given
};
