// RTP destinations and listeners of a leg, kept consistent with the sender
// queues of the legs on the other side, and the choice between relaying a
// leg's media packet by packet and producing it from 10 ms frames.
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "bus/setting_numbers.h"
#include "server/core/server_settings.h"
#include "server/call_port/port_log.h"
#include "server/media/rtp_clock.h"

namespace {

bool valid_port(int32_t port) { return port >= 0 && port < call_port_count; }

void attach(int32_t port, int32_t source, int32_t kind) {
  if (call_port* leg = call_port_at(port)) leg->add_source(source, kind);
}

void detach(int32_t port, int32_t source, int32_t kind) {
  if (call_port* leg = call_port_at(port)) leg->drop_source(source, kind);
}

bool single_sender_in_use(const call_port& leg) {
  return (leg.senders[0].source_port >= 0) != (leg.senders[1].source_port >= 0);
}

}  // namespace

void call_port::set_rtp_dest(const std::set<int32_t>& ports) {
  srv_run_mutex.must_own("set_rtp_dest", 1);
  for (int32_t port : ports) {
    if (valid_port(port)) continue;
    if (should_log(log_cat_general, 1))
      log_add_message_global(log_cat_general, 1, 0,
                             str::format("Attempt to send to port %d failed", fmt_int(port)), str());
    return;
  }
  for (int32_t port : rtp_destinations)
    if (ports.count(port) == 0) detach(port, port_index, 0);
  for (int32_t port : ports)
    if (rtp_destinations.count(port) == 0) attach(port, port_index, 0);
  rtp_destinations = ports;
}

void call_port::add_rtp_destination(int32_t port) {
  if (!valid_port(port) || rtp_destinations.count(port) != 0) return;
  attach(port, port_index, 0);
  rtp_destinations.insert(port);
}

void call_port::remove_rtp_destination(int32_t port) {
  if (!valid_port(port) || rtp_destinations.count(port) == 0) return;
  detach(port, port_index, 0);
  rtp_destinations.erase(port);
}

void call_port::add_listener(int32_t port) {
  if (!valid_port(port) || listeners.count(port) != 0) return;
  attach(port, port_index, 1);
  listeners.insert(port);
  determine_pt_mode();
}

void call_port::remove_listener(int32_t port) {
  if (!valid_port(port) || listeners.count(port) == 0) return;
  detach(port, port_index, 1);
  listeners.erase(port);
  determine_pt_mode();
}

void call_port::determine_pt_mode() {
  static const profiler entry("determine_pt_mode");
  profiler_stack_guard in_mode(entry);
  srv_run_mutex.must_own("determine_pt_mode", 1);
  if (srv_read_registry(reg_allow_pass_through) == str("false")) return;
  const bool pass = play_spec.empty() && !moh_active() && record_files.empty() && listeners.empty() &&
                    !media_inactive && conference_id == 0 && rtp_destinations.size() == 1 &&
                    single_sender_in_use(*this);
  const int32_t mode = pass ? 1 : 0;
  if (mode == send_paused) return;
  send_paused = mode;
  if (mode == 0) {
    if (port_should_log(log_cat_media, 7, domain_id))
      port_log(log_cat_media, 7, domain_id, str::format("Port %d: Media-aware pass-through mode", fmt_int(port_index)));
    start_sending();
    restart_rtp_clock();
  } else {
    if (port_should_log(log_cat_media, 7, domain_id))
      port_log(log_cat_media, 7, domain_id, str::format("Port %d: RTP pass-through mode", fmt_int(port_index)));
    sending = false;
  }
}

void call_port::set_playfile(const str& files, bool open_flag) {
  if (files == play_spec) return;
  player.close();
  play_open_flag = open_flag;
  play_queue.clear();
  for (const str& word : split_to_vector(files, ' ')) play_queue.push_back(word);
  if (!play_queue.empty()) {
    play_pending = !player.open(play_queue.front(), play_open_flag);
    play_queue.pop_front();
  }
  play_spec = files;
  determine_pt_mode();
}

void call_port::set_mohfile(const str& file, const str& option) {
  if (file == moh_spec) return;
  moh_spec = file;
  if (!file.empty())
    moh_reader.set(port_index, file, option);
  else
    moh_reader.clear();
  determine_pt_mode();
  start_sending();
}
