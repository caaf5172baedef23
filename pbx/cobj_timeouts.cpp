// The call-object time-out list and its timer callback.
#include "pbx/cobj_timeouts.h"

#include "db/schema/tables.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "pbx/cobj_timeout_dispatch.h"

cobj_timeout_list cobj_timeouts;

cobj_timeout& cobj_timeout_list::append(uint32_t seq, uint32_t cobj) {
  cobj_timeout& entry = entries_.emplace_back();
  entry.seq = seq;
  entry.cobj = cobj;
  iterator it = std::prev(entries_.end());
  by_seq_[seq] = it;
  by_cobj_[cobj].push_back(it);
  return entry;
}

cobj_timeout_list::iterator cobj_timeout_list::erase(iterator it) {
  by_seq_.erase(it->seq);
  auto found = by_cobj_.find(it->cobj);
  if (found != by_cobj_.end()) {
    std::vector<iterator>& of_call = found->second;
    for (size_t i = 0; i < of_call.size(); ++i)
      if (of_call[i] == it) {
        of_call.erase(of_call.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    if (of_call.empty()) by_cobj_.erase(found);
  }
  return entries_.erase(it);
}

void cobj_timeout_list::clear() {
  by_seq_.clear();
  by_cobj_.clear();
  entries_.clear();
}

cobj_timeout_list::iterator cobj_timeout_list::find_seq(uint32_t seq) {
  auto found = by_seq_.find(seq);
  return found == by_seq_.end() ? entries_.end() : found->second;
}

namespace {

uint32_t next_seq = 1;  // never reset while the process runs

void append(uint32_t cobj, uint32_t leg, uint32_t delay_ms, const str& type, const str& arg, bool keep) {
  cobj_timeout& entry = cobj_timeouts.append(next_seq++, cobj);
  entry.leg = leg;
  entry.type = type;
  entry.arg = arg;
  entry.keep = keep;
  entry.t.callback(ctrl_timer_queue, static_cast<int64_t>(delay_ms) * 1000000,
                   callback_argument(obj_callback_function, static_cast<int32_t>(entry.seq)));
}

}  // namespace

void cobj_cancel_timeout(uint32_t cobj, const str& type) {
  cobj_timeouts.erase_of_cobj_if(cobj, [&](const cobj_timeout& e) { return !e.keep && e.type == type; });
}

void leg_cancel_timeout(uint32_t cobj, uint32_t leg, const str& type) {
  cobj_timeouts.erase_of_cobj_if(cobj,
                                 [&](const cobj_timeout& e) { return e.leg == leg && !e.keep && e.type == type; });
}

bool cobj_has_timeout(uint32_t cobj, const str& type) {
  return cobj_timeouts.any_of_cobj(cobj, [&](const cobj_timeout& e) { return e.type == type; });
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
  cobj_timeouts.erase_of_cobj_if(cobj, [&](const cobj_timeout& e) { return all || !e.keep; });
}

void clear_cobj_timeouts() { cobj_timeouts.clear(); }

void obj_callback_function(int32_t seq_number) {
  uint32_t seq = static_cast<uint32_t>(seq_number);
  auto it = cobj_timeouts.find_seq(seq);
  bool runs = it != cobj_timeouts.end() && cobjs.row_exists(static_cast<int32_t>(it->cobj));
  // An entry whose call object is gone can never run: it leaves the list
  // rather than linger until the process ends.
  if (!runs && it != cobj_timeouts.end()) cobj_timeouts.erase(it);
  if (!runs) {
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
  // Removed before the handler runs, so the handler may arm the type again;
  // a kept entry is spent too (a charging tick arms the next period itself).
  cobj_timeouts.erase(it);
  profiling_scope scope(str::format("Call %d: Call object timeout on leg %d: %s %s", fmt_int(cobj), fmt_int(leg),
                                    fmt_str(type), fmt_str(arg)));
  dispatch_cobj_timeout(cobj, leg, type, arg);
}
