#include "server/dns/sip_dns_thread.h"

#include <errno.h>

#include "bus/soap_queues.h"
#include "foundation/log.h"
#include "foundation/poll_set.h"
#include "foundation/run_mutexes.h"
#include "server/dns/dns_resolver.h"

udp_socket resolver_socket4;
udp_socket resolver_socket6;

namespace {

constexpr int idle_wait_ms = 60000;

void read_thread_socket(udp_socket& s, const poll_set& set) {
  if (!s.is_open() || !set.readable(s.fd())) return;
  str data;
  ip_endpoint source;
  if (s.receive(data, source) && !data.empty()) global_resolver.on_pdu_available(data, source);
}

void log_general(int level, const str& text) {
  if (should_log(log_cat_general, level)) log_add_message_global(log_cat_general, level, 0, text, empty_str);
}

}  // namespace

int sip_dns_pass(poll_set& set, int timeout_ms, int* error) {
  set.clear();
  srv_run_mutex.must_own("run_kadmel_sip", 1);
  set.add(resolver_socket4.fd(), true, false);
  set.add(resolver_socket6.fd(), true, false);
  global_resolver.add_descriptors(set);
  srv_run_mutex.unlock("run_kadmel_sip", 2);
  int ready = set.wait(timeout_ms);
  int wait_error = errno;
  srv_run_mutex.lock("run_kadmel_sip", 1);
  srv_run_mutex.must_own("run_kadmel_sip", 3);
  if (ready < 0 && error) *error = wait_error;
  if (ready > 0) {
    read_thread_socket(resolver_socket4, set);
    read_thread_socket(resolver_socket6, set);
    global_resolver.read_ready(set);
  }
  return ready;
}

void run_kadmel_sip() {
  poll_set set;
  uint64_t idle = 0;
  srv_run_mutex.lock("run_kadmel_sip", 1);
  for (;;) {
    out_flush();
    int error = 0;
    int ready = sip_dns_pass(set, idle_wait_ms, &error);
    if (ready > 0) {
      idle = 0;
    } else if (ready == 0) {
      uint64_t n = idle++;
      if (n % 60 == 0 && idle >= 2 && should_log(log_cat_general, 4))
        log_general(4, str::format("SIP client waited for %d sec!", fmt_uint64(idle * 60)));
    } else if (error != EINTR && error != EBADF) {
      log_general(4, str::format("select returns error %d (sip)", fmt_int(error)));
    }
  }
}
