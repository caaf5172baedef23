// Both halves of the program inside one peer test: the SIP UDP socket read
// as the control thread reads it, the server half's queue and SIP timers,
// the control half's queue and timers, and the media loop on a thread of its
// own, as the program runs them.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "bus/soap_queues.h"
#include "foundation/ip_address.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"
#include "foundation/timer.h"
#include "pbx/sip_transmit/sip_intake.h"
#include "server/core/media_loop.h"
#include "server/media_files.h"
#include "server/listeners.h"

namespace both_halves {

// Hands every datagram waiting on SIP UDP socket `socket` to the intake,
// after waiting up to wait_ms for the first.
inline void receive_sip_udp(int32_t socket, int wait_ms) {
  udp_socket& s = sip_udp_sockets[socket];
  pollfd p{s.fd(), POLLIN, 0};
  if (poll(&p, 1, wait_ms) != 1) return;
  str data;
  ip_endpoint from;
  ctrl_run_mutex.lock("both_halves", 1);
  while (s.receive(data, from))
    if (!data.empty()) sip_udp_receive(socket, data, from, s.local_endpoint_for(from));
  ctrl_run_mutex.unlock("both_halves", 2);
}

// Rounds of the server half's queue and due SIP timers and the control
// half's queue and due timers.
inline void run_queues(int rounds) {
  for (int round = 0; round < rounds; ++round) {
    uint64_t now = 0;
    uint32_t sequence = 0;
    srv_run_mutex.lock("both_halves", 3);
    kadmel_soap();
    while (sip_timer_queue.delay(now, sequence) == 0) sip_timer_queue.next();
    srv_run_mutex.unlock("both_halves", 4);
    ctrl_run_mutex.lock("both_halves", 5);
    out_flush();
    tellmar_soap();
    while (ctrl_timer_queue.delay(now, sequence) == 0) ctrl_timer_queue.next();
    ctrl_run_mutex.unlock("both_halves", 6);
  }
}

// One pass of the threads: the socket, then four rounds of the queues.
inline void pass(int32_t socket, int wait_ms) {
  receive_sip_udp(socket, wait_ms);
  run_queues(4);
}

// The media loop on its own thread from construction until stop() or
// destruction, so a failed assertion cannot leave the thread running.
class media_thread {
 public:
  media_thread() {
    // Without this every mutex stays a no-op and the two threads race on
    // the buffer pool, the timers and the legs.
    single_threaded = false;
    thread_ = std::thread([this] {
      media_loop loop;
      srv_run_mutex.lock("both_halves media", 1);
      while (!stop_) media_loop_pass(loop);
      srv_run_mutex.unlock("both_halves media", 2);
    });
    // The file writer beside it, as in the program, so recordings and
    // captures reach the disk.
    writer_ = std::thread([this] {
      while (!stop_) file_writer_serve(50);
    });
  }
  ~media_thread() { stop(); }
  media_thread(const media_thread&) = delete;
  media_thread& operator=(const media_thread&) = delete;

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (writer_.joinable()) writer_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::thread writer_;
};

}  // namespace both_halves
