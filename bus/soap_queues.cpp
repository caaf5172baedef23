#include "bus/soap_queues.h"

#include <atomic>
#include <deque>

#include "foundation/mutex.h"
#include "foundation/profiler.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"

bool (*down_dispatcher)(const str& message) = nullptr;
void (*up_dispatcher)(const str& message) = nullptr;

namespace {

// One direction. Made on first use, which is the first post or flush, and
// never destroyed, so posting is valid from the first instruction of main
// and a late post during exit finds its queue.
struct soap_queue {
  mutex lock;
  std::deque<str> messages;  // whole messages, oldest first
  bool pending = false;      // set by a post, taken by a flush
  timer drain;               // runs the receiving side's drain
  std::atomic<size_t> length{0};
};

soap_queue& down_queue() {
  static soap_queue* queue = new soap_queue();
  return *queue;
}

soap_queue& up_queue() {
  static soap_queue* queue = new soap_queue();
  return *queue;
}

void append(soap_queue& queue, const str& message, const char* check) {
  queue.lock.lock(check, 1);
  queue.messages.push_back(message);
  queue.length.store(queue.messages.size(), std::memory_order_relaxed);
  queue.pending = true;
  queue.lock.unlock(check, 2);
}

bool take_pending(soap_queue& queue, const char* check) {
  queue.lock.lock(check, 1);
  bool was = queue.pending;
  queue.pending = false;
  queue.lock.unlock(check, 2);
  return was;
}

// Hands the messages one at a time to the dispatcher, with the queue's
// mutex released meanwhile; messages posted while a handler runs are taken
// by this same run. The caller holds the queue's mutex on entry and on
// return.
template <typename Dispatch>
void drain_locked(soap_queue& queue, Dispatch dispatch, const char* check) {
  while (!queue.messages.empty()) {
    str message = std::move(queue.messages.front());
    queue.messages.pop_front();
    queue.length.store(queue.messages.size(), std::memory_order_relaxed);
    queue.lock.unlock(check, 3);
    dispatch(message);
    queue.lock.lock(check, 4);
  }
}

void arm_up_drain() {
  up_queue().drain.callback(ctrl_timer_queue, 0, callback_argument(tellmar_soap));
}

}  // namespace

void kadmel_post(const str& message) { append(down_queue(), message, "kadmel_post"); }

void kadmel_flush() {
  soap_queue& queue = down_queue();
  if (take_pending(queue, "kadmel_flush"))
    queue.drain.callback(sip_timer_queue, 0, callback_argument(kadmel_soap));
}

void out_post(const str& message) {
  append(up_queue(), message, "out_post");
  arm_up_drain();
}

void out_flush() {
  if (take_pending(up_queue(), "out_flush")) arm_up_drain();
}

void kadmel_soap() {
  srv_run_mutex.must_own("kadmel_soap", 1);
  soap_queue& queue = down_queue();
  queue.lock.lock("kadmel_soap", 2);
  drain_locked(
      queue,
      [](const str& message) {
        if (down_dispatcher) down_dispatcher(message);
      },
      "kadmel_soap");
  queue.lock.unlock("kadmel_soap", 5);
}

void tellmar_soap() {
  static const str scope_name("SOAP processing");
  soap_queue& queue = up_queue();
  queue.lock.lock("tellmar_soap", 1);
  {
    profiling_scope scope(scope_name);
    drain_locked(
        queue,
        [](const str& message) {
          if (up_dispatcher) up_dispatcher(message);
        },
        "tellmar_soap");
    queue.lock.unlock("tellmar_soap", 5);
  }
}

size_t down_queue_length() { return down_queue().length.load(std::memory_order_relaxed); }

size_t up_queue_length() { return up_queue().length.load(std::memory_order_relaxed); }
