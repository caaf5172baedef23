// The call-handler kind of a call object (extension calls and auto attendants).
//
// Only what dialling needs of the kind; the kind's own stand-in replaces
// this. A view is built on the stack for one event (call object, leg or 0).
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

class attendant_cobj {
 public:
  attendant_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(leg) {}
  // Starts the call in the call handler: to the extension, or in an auto
  // attendant when the extension is 0.
  void incoming_call(int32_t extension, int32_t flag, int32_t alias);
  // Rings the extension of that name from the call handler (intercom).
  void call_extension(const str& extension);
  // Rings the cell phone of the extension of that name.
  void call_cell(const str& extension);

 private:
  int32_t cobj_;
  int32_t leg_;
};
