#include "server/core/media_loop.h"

#include <cerrno>

#include "bus/soap_queues.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/media_cpu.h"
#include "server/core/media_relay.h"
#include "server/core/media_stun.h"
#include "server/media/rtp_destination.h"
#include "server/media_files_standin.h"
#include "server/media/rtp_stream.h"

namespace {

constexpr uint32_t longest_wait_ms = 300;   // a timer further away is looked at again after
constexpr uint32_t fallback_wait_ms = 200;  // this many ms, without running it
constexpr uint32_t no_timer_match = 0x80000000u;

void add_leg_sockets(poll_set& set, const call_port& leg) {
  if (leg.rtp_socket4.is_open()) {
    set.add(leg.rtp_socket4.fd(), true, false);
    set.add(leg.rtcp_socket4.fd(), true, false);
  }
  if (leg.rtp_socket6.is_open()) {
    set.add(leg.rtp_socket6.fd(), true, false);
    set.add(leg.rtcp_socket6.fd(), true, false);
  }
  for (const auto& entry : leg.other_media) {
    set.add(entry.second.rtp_socket.fd(), true, false);
    set.add(entry.second.rtcp_socket.fd(), true, false);
  }
  set.add(leg.t38_socket4.fd(), true, false);
  set.add(leg.t38_socket6.fd(), true, false);
}

void build_poll_set(poll_set& set) {
  for (const auto& entry : callid_ports)
    if (const call_port* leg = call_port_at(entry.second)) add_leg_sockets(set, *leg);
  for (const auto& entry : rtp_streams) {
    set.add(entry.second.socket4.fd(), true, false);
    set.add(entry.second.socket6.fd(), true, false);
  }
  for (const udp_socket& s : multicast_sockets4) set.add(s.fd(), true, false);
  for (const udp_socket& s : multicast_sockets6) set.add(s.fd(), true, false);
}

// One datagram of a readable socket; a failed receive gives empty data and
// an empty source, which the handlers skip.
bool read_one(media_loop& loop, udp_socket& socket, str& data, ip_endpoint& source) {
  data.clear();
  source.clear();
  if (!loop.set.readable(socket.fd())) return false;
  socket.receive(data, source, loop.buffer.data(), media_receive_size);
  return true;
}

// A leg's RTP and RTCP socket of one family; leg_done ends the leg's turn.
stun_outcome read_pair(media_loop& loop, call_port& leg, udp_socket& rtp, udp_socket& rtcp,
                       uint64_t time) {
  if (loop.set.readable(rtp.fd()) && !read_leg_rtp(loop, leg, rtp, time)) return stun_outcome::leg_done;
  str data;
  ip_endpoint source;
  if (read_one(loop, rtcp, data, source)) leg.on_rtcp(data, source, time);
  return stun_outcome::go_on;
}

void read_leg(media_loop& loop, call_port& leg, uint64_t time) {
  if (leg.rtp_socket4.is_open() && read_pair(loop, leg, leg.rtp_socket4, leg.rtcp_socket4, time) == stun_outcome::leg_done)
    return;
  if (leg.rtp_socket6.is_open() && read_pair(loop, leg, leg.rtp_socket6, leg.rtcp_socket6, time) == stun_outcome::leg_done)
    return;
  relay_passthrough_streams(leg, loop.set, time, loop.buffer.data(), media_receive_size);
  str data;
  ip_endpoint source;
  if (read_one(loop, leg.t38_socket4, data, source)) leg.on_t38(data, source, time);
  if (read_one(loop, leg.t38_socket6, data, source)) leg.on_t38(data, source, time);
}

void read_sockets(media_loop& loop, uint64_t time) {
  // The indexes are taken first, so a handler that ends a leg cannot break
  // the walk; a slot freed meanwhile is skipped.
  std::vector<int32_t>& indexes = loop.leg_indexes;
  indexes.clear();
  for (const auto& entry : callid_ports) indexes.push_back(entry.second);
  for (int32_t index : indexes) {
    call_port* leg = call_port_at(index);
    if (leg != nullptr && !leg->is_free()) read_leg(loop, *leg, time);
  }
  str data;
  ip_endpoint source;
  for (auto& entry : rtp_streams) {
    if (read_one(loop, entry.second.socket4, data, source)) entry.second.on_rtp(data, source);
    if (read_one(loop, entry.second.socket6, data, source)) entry.second.on_rtp(data, source);
  }
  for (udp_socket& s : multicast_sockets4) read_one(loop, s, data, source);
  for (udp_socket& s : multicast_sockets6) read_one(loop, s, data, source);
}

void note_wait_end(media_loop& loop) {
  loop.wait_end = clock_ns();
  performance_statistics(loop.previous_end, loop.wait_start, loop.wait_end);
  loop.previous_end = loop.wait_end;
}

// Sleeps on the timer queue's wakeup while no socket is polled. True when a
// new timer ended the sleep: the pass then ends at once.
bool sleep_until_timer(media_loop& loop, uint32_t ms) {
  media_timer_queue.register_wakeup(loop.sleeper);
  srv_run_mutex.unlock("run_kadmel_rtp", 5);
  const int woke = loop.sleeper.wait(ms);
  srv_run_mutex.lock("run_kadmel_rtp", 6);
  media_timer_queue.register_wakeup();
  return woke == 2;
}

}  // namespace

bool read_leg_rtp(media_loop& loop, call_port& leg, udp_socket& rtp, uint64_t time) {
  str data;
  ip_endpoint source;
  rtp.receive(data, source, loop.buffer.data(), media_receive_size);
  if (!leg.proxy_mode && media_stun_check(leg, rtp, data, source, time) == stun_outcome::leg_done)
    return false;
  leg.on_rtp(data, source, time);
  return true;
}

void media_loop_pass(media_loop& loop) {
  static const profiler loop_entry("run_kadmel_rtp", "loop");
  profiler_stack_guard in_loop(loop_entry);
  out_flush();
  int result = 0;
  int wait_errno = 0;
  loop.set.clear();
  srv_run_mutex.must_own("run_kadmel_rtp", 2);
  fd_audio_prepare();
  build_poll_set(loop.set);
  loop.timer_id = 0;
  uint32_t delay = static_cast<uint32_t>(media_timer_queue.delay(loop.wait_start, loop.timer_id));
  if (delay != 0) {
    static const profiler select_entry("run_kadmel_rtp", "select");
    profiler_stack_guard in_select(select_entry);
    if (delay > longest_wait_ms) {
      delay = fallback_wait_ms;
      loop.timer_id += no_timer_match;
    }
    if (loop.set.count == 0) {
      if (sleep_until_timer(loop, delay)) {
        note_wait_end(loop);
        return;
      }
    } else {
      srv_run_mutex.unlock("run_kadmel_rtp", 3);
      result = loop.set.wait(static_cast<int>(delay));
      wait_errno = errno;
      srv_run_mutex.lock("run_kadmel_rtp", 4);
    }
  } else if (loop.set.count != 0) {
    // A timer is due: only look at the sockets, so the timer runs in this pass.
    static const profiler select2_entry("run_kadmel_rtp", "select2");
    profiler_stack_guard in_select2(select2_entry);
    srv_run_mutex.unlock("run_kadmel_rtp", 15);
    loop.set.wait(0);
    srv_run_mutex.lock("run_kadmel_rtp", 16);
  }
  note_wait_end(loop);
  if (result < 0) {
    static const profiler error_entry("run_kadmel_rtp", "error");
    profiler_stack_guard in_error(error_entry);
    if (wait_errno != EINTR && wait_errno != EBADF && should_log(log_cat_general, 4))
      log_add_message_global(log_cat_general, 4, 0,
                             str::format("select returns error %d (rtp)", fmt_int(wait_errno)),
                             str());
    return;
  }
  static const profiler data_entry("run_kadmel_rtp", "data");
  profiler_stack_guard in_data(data_entry);
  if (result == 0 && loop.timer_id == media_timer_queue.wait_id()) media_timer_queue.next();
  const uint64_t time = loop.wait_end;
  srv_run_mutex.must_own("run_kadmel_rtp", 7);
  read_sockets(loop, time);
}

void run_kadmel_rtp() {
  srv_run_mutex.lock("run_kadmel_rtp", 1);
  media_loop loop;
  for (;;) media_loop_pass(loop);
}
