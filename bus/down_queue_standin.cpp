// Down messages are kept as their kind number until the message format of
// the bus exists.
#include "bus/down_queue_standin.h"

#include "foundation/mutex.h"
#include "foundation/profiler.h"

mutex down_queue_mutex;
std::deque<str> down_queue;

void post_down(int32_t kind) {
  down_queue_mutex.lock("post_down", 1);
  down_queue.push_back(str::str_int(kind));
  down_queue_mutex.unlock("post_down", 2);
}

void post_refresh_trunk_registration() {
  static const str scope_name("Refresh trunk registration");
  profiling_scope scope(scope_name);
  post_down(41);
}

void post_reset() { post_down(49); }
