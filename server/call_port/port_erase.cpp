// The one way a leg leaves the server side for good: its listeners are hung
// up, the legs it feeds lose it as a source, its Call-ID entry and dialog
// key go, the slot is cleared and the control side is told.
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_log.h"
#include "server/call_port/port_table.h"
#include "server/core/call_events.h"
#include "server/transport/known_callids.h"

void call_port::erase_call_port(int32_t port) {
  call_port* leg = call_port_at(port);
  if (leg == nullptr) return;
  const str call_id = leg->call_id;
  const str local_tag = leg->local_party.tag();
  const std::set<int32_t> listening = leg->listeners;
  for (int32_t index : listening) {
    call_port* listener = call_port_at(index);
    const int32_t domain = listener != nullptr ? listener->domain_id : 0;
    if (port_should_log(log_cat_media, 5, domain))
      port_log(log_cat_media, 5, domain, str::format("Port %d: Monitored call ended", fmt_int(index)));
    leg->remove_listener(index);
    if (listener != nullptr) listener->send_hangup(str("bye"));
  }
  leg->listeners.clear();
  for (int32_t index : leg->rtp_destinations) {
    call_port* destination = call_port_at(index);
    if (destination == nullptr) continue;
    destination->drop_source(port, 0);
    destination->rtp_destinations.erase(port);
    destination->determine_pt_mode();
  }
  leg->rtp_destinations.clear();
  srv_run_mutex.must_own("erase_call_port", 1);
  auto range = callid_ports.equal_range(call_id);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == port) {
      callid_ports.erase(it);
      break;
    }
  leg->clear();
  remove_known_callid(call_id, local_tag);
  out_terminate_call(port);
}

void call_port::cleanup_hangup(int32_t port) {
  if (port < 0 || port >= call_port_count) return;
  erase_call_port(port);
}
