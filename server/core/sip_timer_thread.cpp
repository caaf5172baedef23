#include "server/core/sip_timer_thread.h"

#include "bus/soap_queues.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"

bool sip_timer_pass(timer_queue& queue, wakeup& waiter) {
  out_flush();
  // A timer armed by another thread after the delay is read (the down-queue
  // drain is armed by the control side without srv_run_mutex) signals the
  // waiter registered first, so the wait ends at once; a cancelled or
  // re-armed entry fails the sequence check and nothing runs this pass.
  if (!queue.wait_for_due(waiter, srv_run_mutex, "run_kadmel_sip_timer")) return false;
  queue.next();
  return true;
}

void run_kadmel_sip_timer() {
  wakeup waiter;
  srv_run_mutex.lock("run_kadmel_sip_timer", 1);
  for (;;) sip_timer_pass(sip_timer_queue, waiter);
}
