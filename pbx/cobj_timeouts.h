// Pending time-outs of call objects: one process-wide list that every
// call-object kind arms to defer work on a call (next prompt, ring time-out,
// next charging period).
//
// Arming a type replaces the pending entries of the same call object (and
// leg) and type; all entries of a call go in one call; an entry armed with
// keep survives replacement, the ordinary cancel and its own run, and goes
// only when the whole call is hung up or ended (cancel with all). Each entry
// owns its timer on ctrl_timer_queue, so removing an entry cancels its run.
//
// Control side only, ctrl_run_mutex held; the timers run on the callback
// thread, which holds the same mutex. No lock of its own.
#pragma once

#include <cstdint>
#include <list>

#include "foundation/str.h"
#include "foundation/timer.h"

struct cobj_timeout {
  uint32_t seq = 0;   // from the global counter; the timer's callback finds the entry by it
  uint32_t cobj = 0;  // row of cobjs
  uint32_t leg = 0;   // row of legs; 0 for a time-out of the whole call object
  str type;           // compared byte for byte
  str arg;
  bool keep = false;
  timer t;            // destroyed with the entry, which cancels a pending run
};

// In arming order; owns its entries (a list, so an entry's timer never moves).
extern std::list<cobj_timeout> cobj_timeouts;

// delay in ms; 0 runs at the next turn of the control timer queue.
void cobj_set_timeout(uint32_t cobj, uint32_t delay_ms, const str& type, const str& arg, bool keep);
void leg_set_timeout(uint32_t cobj, uint32_t leg, uint32_t delay_ms, const str& type, const str& arg, bool keep);
// Removes the entries of the call object; kept ones too when all is set.
void cancel_cobj_timeouts(uint32_t cobj, bool all);
// The unkept entries of the call object and type, whatever their leg.
void cobj_cancel_timeout(uint32_t cobj, const str& type);
// The unkept entries of the call object, leg and type.
void leg_cancel_timeout(uint32_t cobj, uint32_t leg, const str& type);
// Empties the list (start-up, restart after a restore); the sequence counter
// goes on.
void clear_cobj_timeouts();
// The callback of every entry's timer.
void obj_callback_function(int32_t seq);
