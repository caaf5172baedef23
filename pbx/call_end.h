// The end of a call object: its call record (a row of cdr), the call
// statistics, the removal of its row, its legs, time-outs and CRM
// bookkeeping, and word to its owners (presence, paging, ACD, fax job).
//
// Runs when the last leg goes, when hangup_call ends a call, and from the
// delayed end hangup_call arms; a second run for the same call does
// nothing. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

// Process-wide call counters, saved in the statistics file as "catt",
// "ccom" and "duration".
struct call_statistics {
  uint32_t attempted = 0;  // "catt": calls that ended "idle" or "alerting"
  uint32_t completed = 0;  // "ccom": the other ended calls
  uint32_t duration = 0;   // "duration": talk seconds of the completed calls
};
extern call_statistics call_stats;

void delete_cobj(int32_t cobj);
// The same at a given wall-clock time (ms since 1970).
void delete_cobj_at(int32_t cobj, uint64_t now);
