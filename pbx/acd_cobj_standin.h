// What call control asks of the ACD kind: its reaction when a call's
// progress stage ends, and the user-change event of an ACD's watchers.
//
// Stand-in until the ACD exists: nothing reacts; each request goes to an
// observer that tests install (null in the program). Control side,
// ctrl_run_mutex held.
#pragma once

#include <cstdint>

extern void (*acd_stage_end_observer)(int32_t cobj, int32_t leg);
extern void (*acd_user_change_observer)(int32_t acd);

class acd_cobj {
 public:
  acd_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(leg) {}
  void on_stage_end();
  // Starts the call in the ACD queue.
  void incoming_call(int32_t flag);

 private:
  int32_t cobj_;
  int32_t leg_;  // the call's primary leg
};

void acd_send_user_change(int32_t acd);
