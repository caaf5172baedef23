// The auto-attendant kind's reactions to the responses of the legs it rings.
//
// Declarations call control needs of the kind; their trivial definitions
// are in pbx/attendant_cobj_standin_standin.cpp until the kind's own stand-in or
// the kind itself lands. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/call_responses.h"

class attendant_cobj {
 public:
  // leg 0: the view takes the call's primary leg.
  attendant_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(leg) {}
  void on_ringing(const call_response& response);
  // True when the kind accepted the answer and the call is now connected.
  bool on_connect(const call_response& response, bool internal);
  void on_failure(int32_t code, const call_response& response, const str& contact, const str& status_line);

 private:
  int32_t cobj_;
  int32_t leg_;
};
