// The star-code call-object kind ("starcode"): a feature carried out for
// the caller of a call object.
//
// Stand-in until star-code services exist: processing a code hangs the call
// up (404) and logs; tests see the code. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class starcode_cobj {
 public:
  explicit starcode_cobj(int32_t cobj) : cobj_(cobj) {}
  void process(const str& code, bool flag);

 private:
  int32_t cobj_;
};

extern void (*starcode_process_observer)(int32_t cobj, const str& code);
