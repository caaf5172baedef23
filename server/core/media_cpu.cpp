#include "server/core/media_cpu.h"

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/server_settings.h"

media_cpu_meter media_cpu;

namespace {

constexpr int64_t sample_ns = 200000000;  // a sample covers at least 200 ms
constexpr int drop_interval_ms = 2000;     // at most one overload hang-up per 2 s

// The sending leg with the smallest Call-ID, -1 when none sends.
int32_t overload_victim() {
  for (const auto& entry : callid_ports) {
    call_port* leg = call_port_at(entry.second);
    if (leg != nullptr && leg->is_sending()) return entry.second;
  }
  return -1;
}

void drop_one_call(uint64_t end, int32_t performance_limit) {
  if (callid_ports.empty()) return;
  if (media_cpu.load <= overload_limit(performance_limit) * 100) return;
  if (media_cpu.last_drop != 0 && ns_diff_ms(end, media_cpu.last_drop) <= drop_interval_ms) return;
  const int32_t victim = overload_victim();
  if (victim < 0) return;
  call_port_at(victim)->resource_hangup(victim, srv_cpu_percent(), performance_limit,
                                        static_cast<int32_t>(callid_ports.size()));
  media_cpu.last_drop = end;
}

}  // namespace

int32_t overload_limit(int32_t p) { return p + ((100 - p) * 3) / 4; }

int32_t srv_cpu_percent() { return (media_cpu.load + 50) / 100; }

void performance_statistics(uint64_t& previous_end, uint64_t& start, uint64_t& end) {
  srv_run_mutex.must_own("performance_statistics", 1);
  if (previous_end == 0 || start == 0 || end == 0) return;
  const int64_t busy = ns_diff(start, previous_end);
  const int64_t idle = ns_diff(end, start);
  if (busy < 0 || idle < 0 || busy + idle <= 0) return;
  media_cpu.busy_total += busy;
  media_cpu.idle_total += idle;
  const int64_t total = media_cpu.busy_total + media_cpu.idle_total;
  if (total < sample_ns) return;
  const int32_t sample = static_cast<int32_t>(media_cpu.busy_total * 10000 / total);
  media_cpu.load = (7 * media_cpu.load + sample + 4) / 8;
  media_cpu.busy_total = 0;
  media_cpu.idle_total = 0;
  drop_one_call(end, srv_read_registry(reg_performance_limit).to_int());
}
