#include "server/transport/admission_limits.h"

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/media_cpu.h"
#include "server/core/registration.h"
#include "server/core/server_settings.h"
#include "server/core/trunks.h"
#include "server/transport/routing_log.h"

namespace {

constexpr int32_t ring_size = 256;

// Times of the INVITEs admitted lately; head == tail means empty, so the
// ring holds at most ring_size - 2 times before step 5 refuses.
struct invite_ring {
  uint64_t times[ring_size] = {};
  int32_t head = 0;
  int32_t tail = 0;
};

invite_ring& ring() {
  static invite_ring* r = new invite_ring();
  return *r;
}

}  // namespace

bool invite_rate_exceeded() { return invite_rate_exceeded_at(now_ns()); }

bool invite_rate_exceeded_at(uint64_t now) {
  const int32_t limit = srv_read_registry(reg_max_udp_invite).to_int();
  if (limit == 0) return false;
  invite_ring& r = ring();
  while (r.head != r.tail && ns_diff_ms(now, r.times[r.head]) >= 1000) r.head = (r.head + 1) % ring_size;
  int32_t count = r.tail - r.head;
  if (count < 0) count += ring_size;
  if (count >= ring_size - 2 || count > limit) return true;
  r.times[r.tail] = now;
  r.tail = (r.tail + 1) % ring_size;
  return false;
}

bool cpu_limit_exceeded(const str& from, const str& to) {
  const str setting = srv_read_registry(reg_performance_limit);
  if (setting.empty()) return false;
  const int32_t limit = setting.to_int();
  const int32_t load = srv_cpu_percent();
  if (limit < 1 || limit > 99 || load <= limit) return false;
  log_system(log_cat_general, 2, [&] {
    return str::format("CPU usage %d exceeded limit %d, rejecting incoming call", fmt_int(load), fmt_int(limit));
  });
  out_admin_email(0, str("email_cpu_limit"), str("CPU Limit"),
                  str::format("CPU meter shows %d, which is over the threshold of %d. Therefore, a new call from %s "
                              "to %s has been rejected. There are currently %d call legs on the system.",
                              fmt_int(load), fmt_int(limit), fmt_str(from), fmt_str(to),
                              fmt_int(static_cast<int>(callid_ports.size()))),
                  str());
  return true;
}
