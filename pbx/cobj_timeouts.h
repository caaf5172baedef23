// Pending time-outs of call objects: one process-wide list that every
// call-object kind arms to defer work on a call (next prompt, ring time-out,
// next charging period).
//
// Arming a type replaces the pending entries of the same call object (and
// leg) and type; all entries of a call go in one call; an entry armed with
// keep survives replacement and the ordinary cancel, and before its run goes
// only when the whole call is hung up or ended (cancel with all). Each entry
// owns its timer on ctrl_timer_queue, so removing an entry cancels its run.
//
// An entry leaves the list when it runs (kept or not: a kept entry is only
// spared replacement and the ordinary cancel, a spent one would pile up with
// every charging period), when its call object is deleted, or when it is
// found to belong to a call object that is gone. The list is indexed by
// sequence id and by call object, so a timer's run and every cancel touch
// only the entries of one call, however many calls are pending.
//
// Control side only, ctrl_run_mutex held; the timers run on the callback
// thread, which holds the same mutex. No lock of its own.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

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

// The pending entries in arming order (a list, so an entry's timer never
// moves), with the two indexes kept beside it. Walk it with begin/end; change
// it only through the operations below and erase.
class cobj_timeout_list {
 public:
  using iterator = std::list<cobj_timeout>::iterator;
  using const_iterator = std::list<cobj_timeout>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  cobj_timeout& front() { return entries_.front(); }
  cobj_timeout& back() { return entries_.back(); }

  // A new entry at the end, indexed by seq and cobj (set here).
  cobj_timeout& append(uint32_t seq, uint32_t cobj);
  iterator erase(iterator it);
  void clear();
  // The entry of the sequence id, or end().
  iterator find_seq(uint32_t seq);
  // Entries of one call object, in arming order; erases those the predicate
  // picks and returns how many went.
  template <typename Pick>
  size_t erase_of_cobj_if(uint32_t cobj, Pick pick) {
    auto found = by_cobj_.find(cobj);
    if (found == by_cobj_.end()) return 0;
    std::vector<iterator> picked;
    for (iterator it : found->second)
      if (pick(*it)) picked.push_back(it);
    for (iterator it : picked) erase(it);
    return picked.size();
  }
  template <typename Pick>
  bool any_of_cobj(uint32_t cobj, Pick pick) const {
    auto found = by_cobj_.find(cobj);
    if (found == by_cobj_.end()) return false;
    for (iterator it : found->second)
      if (pick(*it)) return true;
    return false;
  }

 private:
  std::list<cobj_timeout> entries_;
  std::unordered_map<uint32_t, iterator> by_seq_;
  std::unordered_map<uint32_t, std::vector<iterator>> by_cobj_;  // arming order
};

extern cobj_timeout_list cobj_timeouts;

// delay in ms; 0 runs at the next turn of the control timer queue.
void cobj_set_timeout(uint32_t cobj, uint32_t delay_ms, const str& type, const str& arg, bool keep);
void leg_set_timeout(uint32_t cobj, uint32_t leg, uint32_t delay_ms, const str& type, const str& arg, bool keep);
// Removes the entries of the call object; kept ones too when all is set.
void cancel_cobj_timeouts(uint32_t cobj, bool all);
// The unkept entries of the call object and type, whatever their leg.
void cobj_cancel_timeout(uint32_t cobj, const str& type);
// The unkept entries of the call object, leg and type.
void leg_cancel_timeout(uint32_t cobj, uint32_t leg, const str& type);
// True when an entry of the call object and type is pending, kept or not,
// whatever its leg.
bool cobj_has_timeout(uint32_t cobj, const str& type);
// Empties the list (start-up, restart after a restore); the sequence counter
// goes on.
void clear_cobj_timeouts();
// The callback of every entry's timer.
void obj_callback_function(int32_t seq);
