#include "server/server_threads_standin.h"

#include <unistd.h>

#include "foundation/mutex.h"
#include "foundation/poll_set.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"

udp_socket resolver_socket4;
udp_socket resolver_socket6;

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

void run_kadmel_sip() {
  poll_set set;
  srv_run_mutex.lock("run_kadmel_sip", 1);
  for (;;) {
    set.clear();
    set.add(resolver_socket4.fd(), true, false);
    set.add(resolver_socket6.fd(), true, false);
    srv_run_mutex.unlock("run_kadmel_sip", 2);
    int ready = set.wait(60000);
    srv_run_mutex.lock("run_kadmel_sip", 1);
    if (ready <= 0) continue;
    // Nothing asks questions yet, so answers are read and dropped.
    str data;
    ip_endpoint source;
    if (set.readable(resolver_socket4.fd())) resolver_socket4.receive(data, source);
    if (set.readable(resolver_socket6.fd())) resolver_socket6.receive(data, source);
  }
}

void run_kadmel_rtp() { serve_timer_queue(media_timer_queue, "run_kadmel_rtp"); }

void init_codecs() {}

void* file_writer_thread(void*) {
  for (;;) pause();
}
