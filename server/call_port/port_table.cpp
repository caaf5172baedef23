#include "server/call_port/port_table.h"

#include "foundation/run_mutexes.h"
#include "server/call_port/port_log.h"
#include "server/core/call_events.h"
#include "server/transport/known_callids.h"

std::vector<call_port> call_ports;
std::multimap<str, int32_t> callid_ports;
int32_t next_port_slot = 0;

void reserve_call_ports() {
  if (call_ports.empty()) call_ports.resize(call_port_count);
}

call_port* call_port_at(int32_t index) {
  if (index < 0 || index >= call_port_count) return nullptr;
  // Programs size the table at start-up; tests may reach it first.
  reserve_call_ports();
  return &call_ports[index];
}

namespace {

// The Call-ID under which the slot is still listed, or nullptr.
const str* listed_call_id(int32_t slot) {
  for (const auto& [call_id, index] : callid_ports)
    if (index == slot) return &call_id;
  return nullptr;
}

}  // namespace

int32_t allocate_call_port(const str& call_id, const str& tag) {
  srv_run_mutex.must_own("allocate_call_port", 1);
  reserve_call_ports();
  if (callid_ports.size() >= static_cast<size_t>(call_port_count)) return -1;
  for (int32_t attempt = 0; attempt < call_port_count; ++attempt) {
    const int32_t slot = next_port_slot;
    if (++next_port_slot >= call_port_count) next_port_slot = 0;
    call_port& port = call_ports[slot];
    if (!port.is_free()) continue;
    if (const str* stale = listed_call_id(slot)) {
      if (should_log(log_cat_media, 0))
        log_add_message_global(
            log_cat_media, 0, 0,
            str::format("Port %d: Slot seems to be empty, but Call-ID %s ist still listed (%d ports active)",
                        fmt_int(slot), fmt_str(*stale), fmt_int(static_cast<int32_t>(callid_ports.size()))),
            empty_str);
      continue;
    }
    callid_ports.emplace(call_id, slot);
    port.port_index = slot;
    add_known_callid(call_id, tag);
    if (should_log(log_cat_media, 6))
      log_add_message_global(log_cat_media, 6, 0,
                             str::format("Port %d: Allocating port for SIP Call-ID %s", fmt_int(slot),
                                         fmt_str(call_id)),
                             empty_str);
    return slot;
  }
  return -1;
}

int32_t find_port(const str& call_id, const str& local_tag, const str& remote_tag, bool exact) {
  srv_run_mutex.must_own("find_port", 1);
  auto range = callid_ports.equal_range(call_id);
  int32_t counted = 0, only = -1, match = -1;
  for (auto it = range.first; it != range.second && match < 0; ++it) {
    call_port* port = call_port_at(it->second);
    if (port == nullptr) continue;
    ++counted;
    only = it->second;
    if ((!local_tag.empty() && port->local_party.tag() == local_tag) ||
        (!remote_tag.empty() && port->remote_party.tag() == remote_tag))
      match = it->second;
  }
  if (match < 0 && !exact && counted == 1) match = only;
  if (match < 0) return -1;
  call_port& port = call_ports[match];
  if (!local_tag.empty() && port.local_party.tag().empty() && local_tag != port.remote_party.tag())
    port.local_party.set_tag(local_tag);
  if (!remote_tag.empty() && port.remote_party.tag().empty() && remote_tag != port.local_party.tag())
    port.remote_party.set_tag(remote_tag);
  return match;
}

int32_t call_port_map_size() { return static_cast<int32_t>(callid_ports.size()); }

void call_port::copy_state(int32_t source) {
  call_port* from = call_port_at(source);
  if (from == nullptr) return;
  if (port_should_log(log_cat_media, 9, domain_id))
    port_log(log_cat_media, 9, domain_id,
             str::format("Port %d: Copy state from %d", fmt_int(port_index), fmt_int(source)));
  play_spec = from->play_spec;
  play_queue = from->play_queue;
  player = from->player;
  play_loop = from->play_loop;
  play_report_end = from->play_report_end;
  play_pending = from->play_pending;
  report_dtmf = from->report_dtmf;
  moh_reader = from->moh_reader;
  moh_gain = from->moh_gain;
  moh_gain_step = from->moh_gain_step;
  moh_gain_target = from->moh_gain_target;
  moh_spec = from->moh_spec;
  for (int32_t index : rtp_destinations)
    if (call_port* destination = call_port_at(index)) destination->drop_source(port_index, 0);
  rtp_destinations.clear();
  set_conference(from->conference_id);
  ring_timer = from->ring_timer;
  determine_pt_mode();
}

void call_port::set_tx_codec(int32_t codec_id) {
  tx_codec = codec_id;
  out_codec_change(port_index, codec_rtpmap_name(codec_id));
}
