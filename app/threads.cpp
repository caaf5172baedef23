#include "app/threads.h"

#include <pthread.h>
#include <sched.h>

#include "bus/soap_queues.h"
#include "crypto/aes_ctr.h"
#include "db/data/database_load.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/profiler.h"
#include "foundation/timer.h"
#include "server/core/media_loop.h"
#include "server/core/sip_timer_thread.h"
#include "server/dns/sip_dns_thread.h"
#include "server/media_files.h"

namespace {

void log_general(int level, const str& text) {
  if (should_log(log_cat_general, level))
    log_add_message_global(log_cat_general, level, 0, text, empty_str);
}

// The media thread alone runs in the real-time class, at its lowest
// priority, so its packet pacing is not held up by ordinary work.
void ask_for_realtime_scheduling() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0)
    log_general(5, str::format("Set scheduling priority to %d", fmt_int(param.sched_priority)));
  else
    log_general(1, str("Could not set scheduling priority"));
}

}  // namespace

void* rtp_thread_main(void*) {
  aes_cm_build_tables();
  ask_for_realtime_scheduling();
  set_process_affinity();
  run_kadmel_rtp();
  return nullptr;
}

void* sip_thread_main(void*) {
  if (ipv4_enabled) resolver_socket4.open(0, str::str_repeat(0, 4), true);
  if (ipv6_enabled) resolver_socket6.open(0, str::str_repeat(0, 16), true);
  run_kadmel_sip();
  return nullptr;
}

void* sip_timer_thread_main(void*) {
  run_kadmel_sip_timer();
  return nullptr;
}

void* logging_thread_main(void*) {
  run_logging_loop();
  return nullptr;
}

bool cthread_pass(timer_queue& queue, wakeup& waiter) {
  kadmel_flush();
  if (!queue.wait_for_due(waiter, ctrl_run_mutex, "cthread_func")) return false;
  profiling_scope scope(str("Cthread timeout"));
  queue.next();
  return true;
}

void* cthread_func(void*) {
  wakeup waiter;
  ctrl_run_mutex.lock("cthread_func", 1);
  for (;;) cthread_pass(ctrl_timer_queue, waiter);
}
