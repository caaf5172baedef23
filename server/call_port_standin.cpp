#include "server/call_port_standin.h"

#include <new>

#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "server/core/server_settings.h"
#include "server/core/kadmel_dispatch.h"

namespace {
void tell(const call_port& port, const str& action);
}  // namespace
#include "server/sip/sip_message.h"
#include "server/standin_observer_standin.h"

call_port* call_port_at(int32_t index) {
  static call_port* table = new call_port[call_port_count];
  if (index < 0 || index >= call_port_count) return nullptr;
  return &table[index];
}

void call_port::add_listener(int32_t index) {
  if (index >= 0 && index < call_port_count) listeners.insert(index);
}

void call_port::remove_listener(int32_t index) { listeners.erase(index); }

// Media of the leg (stand-in of the media port): the state that routing,
// playback and fax requests set, without any audio behind it.

std::map<int32_t, conference_mix> conference_mixes;
void (*on_media_datagram)(int32_t port, int kind, const str& data,
                          const ip_endpoint& source) = nullptr;
void (*on_call_port_hangup)(int32_t port, const str& reason) = nullptr;

namespace {

void set_stream_destination(udp_socket& socket, ip_endpoint& stored, int32_t port_number,
                            const ip_endpoint& to, bool force, const char* what) {
  if (!force && !stored.empty()) return;
  if (should_log(log_cat_media, 8))
    log_add_message_global(log_cat_media, 8, 0,
                           str::format("Port %d: Setting %s destination to %s for passthrough",
                                       fmt_int(port_number), fmt_cstring(what),
                                       fmt_str(to.to_string())),
                           str());
  stored = to;
  socket.set_destination(to);
}

void report_datagram(const call_port& leg, int kind, const str& data, const ip_endpoint& source) {
  if (data.empty()) return;
  if (on_media_datagram) on_media_datagram(leg.port_index, kind, data, source);
}

void take_source_slot(int32_t sender, int32_t receiver_index) {
  call_port* receiver = call_port_at(receiver_index);
  if (receiver == nullptr) return;
  for (int32_t& slot : receiver->source_slots)
    if (slot < 0) {
      slot = sender;
      return;
    }
}

void free_source_slot(int32_t sender, int32_t receiver_index) {
  call_port* receiver = call_port_at(receiver_index);
  if (receiver == nullptr) return;
  for (int32_t& slot : receiver->source_slots)
    if (slot == sender) {
      slot = -1;
      return;
    }
}

}  // namespace

void passthrough_stream::set_rtp_destination(int32_t port_number, const ip_endpoint& to,
                                             bool force) {
  set_stream_destination(rtp, rtp_destination, port_number, to, force, "RTP");
}

void passthrough_stream::set_rtcp_destination(int32_t port_number, const ip_endpoint& to,
                                              bool force) {
  set_stream_destination(rtcp, rtcp_destination, port_number, to, force, "RTCP");
}

ip_endpoint call_port::local_media_endpoint() const {
  return pair6_active && !pair4_active ? rtp6.local_endpoint() : rtp4.local_endpoint();
}

void call_port::on_rtp(const str& data, const ip_endpoint& source, uint64_t) {
  report_datagram(*this, media_rtp, data, source);
}

void call_port::on_rtcp(const str& data, const ip_endpoint& source, uint64_t) {
  report_datagram(*this, media_rtcp, data, source);
}

void call_port::on_t38(const str& data, const ip_endpoint& source, uint64_t) {
  report_datagram(*this, media_t38, data, source);
}

void call_port::learn_rtp_destination(const ip_endpoint& to) {
  if (rtp_destination != to) rtp_destination = to;
}

void call_port::send_hangup(const str& reason) {
  if (hangup_reason.empty()) {
    if (should_log(log_cat_media, 6))
      log_add_message_global(log_cat_media, 6, 0,
                             str::format("Port %d: Send hangup with reason %s",
                                         fmt_int(port_index), fmt_str(reason)),
                             str());
    hangup_reason = reason;
  }
  sending = false;
  if (on_call_port_hangup) on_call_port_hangup(port_index, reason);
  if (call_port_hangup_observer) call_port_hangup_observer(port_index, reason);
}

void call_port::resource_hangup(int32_t index, int32_t load_percent, int32_t limit,
                                int32_t calls) {
  if (should_log(log_cat_media, 1))
    log_add_message_global(
        log_cat_media, 1, 0,
        str::format("Port %d: Dropping call with media CPU usage %d, threshold %d, last_numcalls %d",
                    fmt_int(index), fmt_int(load_percent), fmt_int(limit), fmt_int(calls)),
        str());
  send_hangup(str("Preemption;cause=3;text=\"Resouce Exhaustion\""));
}

void call_port::add_rtp_dest(int32_t index) {
  if (index < 0 || index >= call_port_count || rtp_dests.count(index)) return;
  take_source_slot(port_index, index);
  rtp_dests.insert(index);
}

void call_port::remove_rtp_dest(int32_t index) {
  if (!rtp_dests.count(index)) return;
  free_source_slot(port_index, index);
  rtp_dests.erase(index);
}

void call_port::set_rtp_dest(const std::set<int32_t>& indexes) {
  const std::set<int32_t> old = rtp_dests;
  for (int32_t index : old)
    if (!indexes.count(index)) remove_rtp_dest(index);
  for (int32_t index : indexes) add_rtp_dest(index);
}

void call_port::determine_pt_mode() {
  if (srv_read_registry(reg_allow_pass_through).equals_cstring("false")) return;
  const int taken = (source_slots[0] >= 0) + (source_slots[1] >= 0);
  const bool pass = play_list.empty() && moh_source.empty() && !held && conference == 0 &&
                    rtp_dests.size() == 1 && taken == 1;
  const int32_t mode = pass ? 1 : 0;
  if (mode == pt_mode) return;
  pt_mode = mode;
  if (should_log(log_cat_media, 7))
    log_add_message_global(log_cat_media, 7, 0,
                           str::format(pass ? "Port %d: RTP pass-through mode"
                                            : "Port %d: Media-aware pass-through mode",
                                       fmt_int(port_index)),
                           str());
  if (!pass) start_sending();
}

void call_port::set_playfile(const str& list, bool cache) {
  play_cache = cache;
  if (list == play_list) return;  // the same list plays on
  reader_speed = 1;
  play_list = list;
  tell(*this, str("play ") + list);
  determine_pt_mode();
}

void call_port::set_mohfile(const str& source, const str& seek) {
  if (source == moh_source) return;
  moh_source = source;
  moh_seek = seek;
  determine_pt_mode();
  start_sending();
}

void call_port::start_fax(const str& file, bool t38) {
  fax_file = file;
  if (fax_running) return;
  fax_running = true;
  fax_t38 = t38;
}

void call_port::add_fax_page(const str& page, int32_t count) {
  if (fax_pages.empty() && count >= 1) fax_page_count = count;
  fax_pages.push_back(page);
}

void set_port_playback_speed(call_port& leg, int32_t speed) { leg.reader_speed = speed; }
void set_moh_gain(call_port& leg, int32_t gain) { leg.moh_gain = gain; }
void set_moh_gain_step(call_port& leg, int32_t step) { leg.moh_gain_step = step; }
void set_moh_gain_target(call_port& leg, int32_t target) { leg.moh_gain_target = target; }
void set_call_mute(call_port& leg, bool flag) { leg.muted = flag; }
void set_fax_detection(call_port& leg, bool flag) { leg.fax_detection = flag; }

void erase_call_port(int32_t index) {
  call_port* leg = call_port_at(index);
  if (leg == nullptr) return;
  for (int32_t other : std::set<int32_t>(leg->rtp_dests)) leg->remove_rtp_dest(other);
  for (int32_t sender : leg->source_slots)
    if (call_port* from = call_port_at(sender)) from->rtp_dests.erase(index);
  auto entry = port_by_callid.find(leg->call_id);
  if (entry != port_by_callid.end() && entry->second == index) port_by_callid.erase(entry);
  for (auto it = call_port_index.begin(); it != call_port_index.end();)
    it = it->second == index ? call_port_index.erase(it) : std::next(it);
  if (!leg->is_free()) standin_report("erase_call_port", {str::str_int(index)});
  for (udp_socket* s : {&leg->rtp4, &leg->rtcp4, &leg->rtp6, &leg->rtcp6, &leg->t38_socket4,
                        &leg->t38_socket6})
    s->close();
  leg->passthrough_streams.clear();
  leg->~call_port();
  new (leg) call_port();
}

void conference_mix::play_announcement(const str& list) {
  if (playing.empty()) {
    playing = list.field(0, ' ');
    pending_words = list.field_rest(1, ' ');
    return;
  }
  pending_words = pending_words.empty() ? list : pending_words + str(" ") + list;
}

void set_conference_mute(conference_mix& conference, bool flag) { conference.muted = flag; }

// Outgoing legs started by the control side.

// Routing's part of the slot: the table operations are real enough to
// route by; the leg's own behaviour is only reported to the stand-in
// observer.
std::multimap<str, int32_t> call_port_index;

int32_t find_port(const str& call_id, const str& local_tag, const str& remote_tag, bool exact) {
  auto range = call_port_index.equal_range(call_id);
  int32_t count = 0, only = -1;
  for (auto it = range.first; it != range.second; ++it) {
    call_port* p = call_port_at(it->second);
    if (!p) continue;
    count++;
    only = it->second;
    if ((!local_tag.empty() && p->local.tag() == local_tag) ||
        (!remote_tag.empty() && p->remote.tag() == remote_tag)) {
      if (p->local.tag().empty() && !local_tag.empty() && local_tag != p->remote.tag())
        p->local.set_tag(local_tag);
      if (p->remote.tag().empty() && !remote_tag.empty() && remote_tag != p->local.tag())
        p->remote.set_tag(remote_tag);
      return it->second;
    }
  }
  return !exact && count == 1 ? only : -1;
}

namespace {

int32_t allocation_cursor = 0;

}  // namespace

void (*send_invite_observer)(int32_t index) = nullptr;

int32_t allocate_call_port(const str& call_id, const str& from_tag) {
  for (int32_t n = 0; n < call_port_count; ++n) {
    int32_t i = (allocation_cursor + n) % call_port_count;
    call_port* slot = call_port_at(i);
    if (!slot->is_free()) continue;
    erase_call_port(i);  // a fresh slot
    slot->port_index = i;
    slot->call_id = call_id;
    slot->from_tag = from_tag;
    if (!call_id.empty()) port_by_callid[call_id] = i;
    call_port_index.emplace(call_id, i);
    allocation_cursor = (i + 1) % call_port_count;

    return i;
  }
  return -1;
}

void release_call_port(int32_t index) { erase_call_port(index); }

void set_port_state(int32_t index, int32_t code, const str& reason) {
  call_port* slot = call_port_at(index);
  if (!slot || slot->is_free()) return;
  bool first = slot->code == 0;
  slot->code = code;
  slot->reason = reason;
  if (first && code >= 100 && code < 200 && send_invite_observer) send_invite_observer(index);
}

// What the dialog-state and in-dialog handlers ask of a leg.

void (*call_port_action_observer)(int32_t port, const str& action) = nullptr;

namespace {

void tell(const call_port& port, const str& action) {
  if (call_port_action_observer) call_port_action_observer(port.port_index, action);
}

}  // namespace

void call_port::set_conference(int32_t number) { conference = number; }

void call_port::set_pcap(int32_t cobj, const str& dir) {
  pcap_cobj = cobj;
  pcap_dir = dir;
}

void call_port::erase_call_port() {
  tell(*this, str("erase"));
  ::erase_call_port(port_index);
}

void call_port::send_cid(const str& identity, bool announce) {
  remote_identity = identity;
  if (announce) tell(*this, str("cid ") + identity);
}

bool call_port::can_reinvite() const {
  if (code < 200 || rtp_dests.size() != 1) return false;
  call_port* other = call_port_at(*rtp_dests.begin());
  return other && other->code >= 200;
}

void call_port::set_peer() { peer = rtp_dests.size() == 1 ? *rtp_dests.begin() : -1; }

void call_port::reinvite_for_peer() { tell(*this, str("reinvite ") + str::str_int(peer)); }

void call_port::send_refer(const str& refer_to) { tell(*this, str("refer ") + refer_to); }

void call_port::refer_response(int32_t response_code, uint32_t cseq, const str& response_reason) {
  tell(*this, str::format("refer-response %d %s %s", fmt_int(response_code), fmt_str(str::str_unsigned(cseq)),
                          fmt_str(response_reason)));
}

void call_port::refer_notify(const str& fragment) { tell(*this, str("refer-notify ") + fragment); }

void call_port::send_info(const str& content_type, const str& body) {
  tell(*this, str("info ") + content_type + str(" ") + body);
}

void call_port::send_aoc(const str& document) { tell(*this, str("aoc ") + document); }

void call_port::send_notify_event(const str& event) { tell(*this, str("notify ") + event); }

void call_port::set_codec_preference(const str& names, bool lock, const str& dtmf, int32_t count) {
  codecs = names;
  codec_lock = lock;
  dtmf_mode = dtmf;
  codec_count = count;
}

void call_port::copy_state(int32_t source) {
  call_port* from = call_port_at(source);
  if (!from) return;
  play_list = from->play_list;
  play_loop = from->play_loop;
  play_end_notice = from->play_end_notice;
  conference = from->conference;
  tell(*this, str("copy-state ") + str::str_int(source));
}

void call_port::pcap_add_sip(const str& request) { tell(*this, str("pcap ") + request); }

void set_port_state(call_port& port, int32_t code, const str& reason) {
  if ((port.code >= 200 && code < 200) || port.code >= 300) return;
  if (code > 1000) {
    code -= 1000;
    port.fork_lost = true;
  }
  bool changed = code != port.code;
  port.code = code;
  port.reason = reason;
  if (changed) tell(port, str::format("state %d %s", fmt_int(code), fmt_str(reason)));
}

void set_abs_timeout(call_port& port, int32_t seconds, const str& reason) {
  port.abs_timeout = seconds;
  port.abs_timeout_reason = reason;
}

void process_port_request(call_port& port, const str& request, bool replay) {
  tell(port, str(replay ? "replay " : "request ") + request);
}

void call_port::setup(const str& id) {
  call_id = id;
  standin_report("call_port::setup", {str::str_int(port_index), id});
}

void call_port::take_dialog(const sip_message& invite) {
  standin_report("call_port::take_dialog", {str::str_int(port_index), invite.call_id});
}

str call_port::vq_session_report() const { return str(); }

void call_port::record_talk_time() { standin_report("call_port::record_talk_time", {str::str_int(port_index)}); }

void call_port::reset_rtp_sender() { standin_report("call_port::reset_rtp_sender", {str::str_int(port_index)}); }

void call_port::pcap_add_sip(const str& packet, const ip_endpoint& source, const ip_endpoint& local_endpoint) {
  (void)packet;
  standin_report("call_port::pcap_add_sip", {str::str_int(port_index), source.to_string(), local_endpoint.to_string()});
}

void process_port_request(call_port& port, sip_message& request, bool replay) {
  standin_report("process_port_request",
                 {str::str_int(port.port_index), request.method, str(replay ? "true" : "false"), request.to.tag()});
}

void process_port_response(call_port& port, sip_message& response) {
  standin_report("process_port_response", {str::str_int(port.port_index), str::str_int(response.status)});
}

void load_codec_preference() { standin_report("load_codec_preference", {}); }

void (*call_port_allocate_observer)(int32_t index) = nullptr;
void (*call_port_hangup_observer)(int32_t index, const str& reason) = nullptr;
void (*call_port_release_observer)(int32_t index) = nullptr;

void call_port::allocate_ports() {
  if (call_port_allocate_observer) call_port_allocate_observer(port_index);
}

void call_port::timeout_release(int32_t index) {
  if (index < 0 || index >= call_port_count) return;
  if (call_port_release_observer) call_port_release_observer(index);
}
