#include "app/trunk_connections.h"

#include <map>
#include <mutex>

#include "foundation/run_mutexes.h"
#include "foundation/timer.h"
#include "pbx/trunks/sip_client.h"

namespace {

// One timer per trunk id, kept for the life of the process (there are only
// as many as trunks): a second request before the first ran replaces it.
std::mutex requests_mutex;
std::map<str, timer>& requests() {
  static std::map<str, timer> timers;
  return timers;
}

void disconnect_now(const str& trunk_id) {
  ctrl_run_mutex.must_own("disconnect_sip_clients", 1);
  disconnect_sip_clients(trunk_id);
}

}  // namespace

void request_disconnect_sip_clients(const str& trunk_id) {
  std::lock_guard<std::mutex> guard(requests_mutex);
  requests()[trunk_id].callback(ctrl_timer_queue, 0, callback_argument(&disconnect_now, trunk_id));
}
