// The "conference" kind of a call object (Conferences): a view built on the
// stack for one event from the call object id and a leg (0: the primary leg).
//
// Stand-in until the kind exists: it cannot serve a call, so every handler
// logs and hangs the call up (pbx/cobj_kind_standin.h); tests see each call
// through cobj_kind_observer. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class conference_cobj {
 public:
  conference_cobj(int32_t cobj, int32_t leg);
  void start();
  void on_hangup();
  void on_audio_end();

  // A due time-out of the call (type and argument as armed): seen by tests only.
  void on_timeout(const str& type, const str& arg);

 private:
  int32_t cobj_;
  int32_t leg_;  // the call's primary leg unless given
};
