#include "server/server_threads_standin.h"

#include <unistd.h>

#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"

namespace {

// The serving loop every timer thread runs: one due entry per pass, with
// srv_run_mutex released while it waits.
[[noreturn]] void serve_timer_queue(timer_queue& queue, const char* check) {
  wakeup w;
  srv_run_mutex.lock(check, 1);
  for (;;)
    if (queue.wait_for_due(w, srv_run_mutex, check)) queue.next();
}

}  // namespace

void run_kadmel_rtp() { serve_timer_queue(media_timer_queue, "run_kadmel_rtp"); }

void init_codecs() {}

void* file_writer_thread(void*) {
  for (;;) pause();
}
