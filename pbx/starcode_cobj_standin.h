// The "starcode" kind of a call object (Star codes): a view built on the
// stack for one event from the call object id and a leg (0: the primary leg).
//
// Stand-in until the kind exists: it cannot serve a call, so every handler
// logs and hangs the call up (pbx/cobj_kind_standin.h); tests see each call
// through cobj_kind_observer. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class starcode_cobj {
 public:
  explicit starcode_cobj(int32_t cobj);
  starcode_cobj(int32_t cobj, int32_t leg);
  void process(const str& code, bool flag);
  void on_hangup(int32_t leg, int32_t primary_leg);
  void on_audio_end();

  // Whether a hold (or resume) of the call is carried out: true: the other party always hears music on hold.
  bool on_hold(bool primary);

 private:
  int32_t cobj_;
  int32_t leg_;  // the call's primary leg unless given
};
