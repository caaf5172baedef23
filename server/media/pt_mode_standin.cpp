#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "server/call_port/port_table.h"
#include "server/core/server_settings.h"

void call_port::add_rtp_dest(int32_t index) {
  call_port* destination = call_port_at(index);
  if (destination == nullptr || rtp_destinations.count(index)) return;
  destination->add_source(port_index, 0);
  rtp_destinations.insert(index);
}

void call_port::remove_rtp_dest(int32_t index) {
  if (!rtp_destinations.count(index)) return;
  if (call_port* destination = call_port_at(index)) destination->drop_source(port_index, 0);
  rtp_destinations.erase(index);
}

void call_port::set_rtp_dest(const std::set<int32_t>& indexes) {
  const std::set<int32_t> old = rtp_destinations;
  for (int32_t index : old)
    if (!indexes.count(index)) remove_rtp_dest(index);
  for (int32_t index : indexes) add_rtp_dest(index);
}

void call_port::add_listener(int32_t index) {
  if (index >= 0 && index < call_port_count) listeners.insert(index);
}

void call_port::remove_listener(int32_t index) {
  if (call_port* listener = call_port_at(index)) listener->drop_source(port_index, 1);
  listeners.erase(index);
}

void call_port::determine_pt_mode() {
  if (srv_read_registry(reg_allow_pass_through).equals_cstring("false")) return;
  const int taken = (senders[0].source_port >= 0) + (senders[1].source_port >= 0);
  const bool pass = play_spec.empty() && moh_spec.empty() && !media_inactive && conference_id == 0 &&
                    rtp_destinations.size() == 1 && taken == 1;
  const int32_t mode = pass ? 1 : 0;
  if (mode == pt_mode) return;
  pt_mode = mode;
  if (should_log(log_cat_media, 7))
    log_add_message_global(log_cat_media, 7, 0,
                           str::format(pass ? "Port %d: RTP pass-through mode" : "Port %d: Media-aware pass-through mode",
                                       fmt_int(port_index)),
                           str());
  if (!pass) start_sending();
}
