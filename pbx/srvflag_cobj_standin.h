// The service-flag kind of a call object (the PIN menu of a flag).
//
// Only what dialling needs of the kind; the kind's own stand-in replaces
// this. A view is built on the stack for one event (call object, leg or 0).
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class srvflag_cobj {
 public:
  srvflag_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(leg) {}
  void start();

 private:
  int32_t cobj_;
  int32_t leg_;
};
