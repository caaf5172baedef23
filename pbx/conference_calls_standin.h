// Scheduled conferences that call their participants: their calls on the
// wake-up list.
//
// Stand-in until the conference subsystem schedules calls: nothing is put
// on the list. Control side only (ctrl_run_mutex held).
#pragma once

// Puts the calls of every scheduled conference that initiates them on the
// wake-up list.
void schedule_conference_calls();
