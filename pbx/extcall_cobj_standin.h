// The external-call kind of a call object: outside calls through the
// owner's dial plan and trunks, and the calling-card dialogue.
//
// Only what dialling needs of the kind; the kind's own stand-in replaces
// this. A view is built on the stack for one event (call object, leg or 0).
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class extcall_cobj {
 public:
  extcall_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(leg) {}
  // With a number, the outside call to it; with the empty number, the
  // calling-card or DISA dialogue.
  void start(const str& number);

 private:
  int32_t cobj_;
  int32_t leg_;
};
