// The call-object time-out list and its timer callback.
#include "pbx/cobj_timeouts.h"

#include "db/schema/tables.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "pbx/cobj_timeout_dispatch_standin.h"

std::list<cobj_timeout> cobj_timeouts;

namespace {

uint32_t next_seq = 1;  // never reset while the process runs

template <typename Match>
void remove_matching(Match match) {
  // Erasing one node leaves the others in place, so one pass removes every
  // match just as restarting the walk after each removal would.
  for (auto it = cobj_timeouts.begin(); it != cobj_timeouts.end();) {
    if (match(*it)) it = cobj_timeouts.erase(it);
    else ++it;
  }
}

void append(uint32_t cobj, uint32_t leg, uint32_t delay_ms, const str& type, const str& arg, bool keep) {
  cobj_timeout& entry = cobj_timeouts.emplace_back();
  entry.seq = next_seq++;
  entry.cobj = cobj;
  entry.leg = leg;
  entry.type = type;
  entry.arg = arg;
  entry.keep = keep;
  entry.t.callback(ctrl_timer_queue, static_cast<int64_t>(delay_ms) * 1000000,
                   callback_argument(obj_callback_function, static_cast<int32_t>(entry.seq)));
}

}  // namespace

void cobj_cancel_timeout(uint32_t cobj, const str& type) {
  remove_matching([&](const cobj_timeout& e) { return e.cobj == cobj && !e.keep && e.type == type; });
}

void leg_cancel_timeout(uint32_t cobj, uint32_t leg, const str& type) {
  remove_matching(
      [&](const cobj_timeout& e) { return e.cobj == cobj && e.leg == leg && !e.keep && e.type == type; });
}

void cobj_set_timeout(uint32_t cobj, uint32_t delay_ms, const str& type, const str& arg, bool keep) {
  cobj_cancel_timeout(cobj, type);
  append(cobj, 0, delay_ms, type, arg, keep);
}

void leg_set_timeout(uint32_t cobj, uint32_t leg, uint32_t delay_ms, const str& type, const str& arg, bool keep) {
  leg_cancel_timeout(cobj, leg, type);
  append(cobj, leg, delay_ms, type, arg, keep);
}

void cancel_cobj_timeouts(uint32_t cobj, bool all) {
  remove_matching([&](const cobj_timeout& e) { return e.cobj == cobj && (all || !e.keep); });
}

void clear_cobj_timeouts() { cobj_timeouts.clear(); }

void obj_callback_function(int32_t seq_number) {
  uint32_t seq = static_cast<uint32_t>(seq_number);
  auto it = cobj_timeouts.begin();
  // An entry whose call object is gone is passed over and stays.
  while (it != cobj_timeouts.end() &&
         !(it->seq == seq && cobjs.row_exists(static_cast<int32_t>(it->cobj))))
    ++it;
  if (it == cobj_timeouts.end()) {
    if (should_log(log_cat_general, 2))
      log_add_message_global(log_cat_general, 2, 0,
                             str::format("Call object callback %d could not be executed", fmt_int(seq_number)),
                             empty_str);
    return;
  }
  int32_t cobj = static_cast<int32_t>(it->cobj);
  int32_t leg = static_cast<int32_t>(it->leg);
  str type = it->type;
  str arg = it->arg;
  // Removed before the handler runs, so the handler may arm the type again.
  if (!it->keep) cobj_timeouts.erase(it);
  profiling_scope scope(str::format("Call %d: Call object timeout on leg %d: %s %s", fmt_int(cobj), fmt_int(leg),
                                    fmt_str(type), fmt_str(arg)));
  dispatch_cobj_timeout(cobj, leg, type, arg);
}
