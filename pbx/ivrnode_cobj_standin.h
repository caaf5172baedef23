// The IVR node kind's reactions to the responses of its legs.
//
// Declarations call control needs of the kind; their trivial definitions
// are in pbx/ivrnode_cobj_standin_standin.cpp until the kind's own stand-in or
// the kind itself lands. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/call_responses.h"

class ivrnode_cobj {
 public:
  ivrnode_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(leg) {}
  void on_ringing();
  void on_connect();
  void on_failure(int32_t code, const call_response& response, const str& status_line);

 private:
  int32_t cobj_;
  int32_t leg_;
};
