#include "server/call_port_standin.h"

#include "server/sip/sip_message.h"
#include "server/standin_observer_standin.h"

call_port* call_port_at(int32_t index) {
  static call_port* table = new call_port[call_port_count];
  if (index < 0 || index >= call_port_count) return nullptr;
  return &table[index];
}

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

int32_t allocate_call_port(const str& call_id, const str& local_tag) {
  (void)local_tag;
  if (call_port_index.size() >= static_cast<size_t>(call_port_count)) return -1;
  for (int32_t i = 0; i < call_port_count; i++) {
    call_port* p = call_port_at(i);
    if (p->index >= 0) continue;
    p->index = i;
    p->call_id = call_id;
    call_port_index.emplace(call_id, i);
    return i;
  }
  return -1;
}

void call_port::erase_call_port(int32_t port) {
  call_port* p = call_port_at(port);
  if (!p || p->index < 0) return;
  for (auto it = call_port_index.begin(); it != call_port_index.end();)
    it = it->second == port ? call_port_index.erase(it) : std::next(it);
  *p = call_port();
  standin_report("erase_call_port", {str::str_int(port)});
}

void call_port::setup(const str& id) {
  call_id = id;
  standin_report("call_port::setup", {str::str_int(index), id});
}

void call_port::take_dialog(const sip_message& invite) {
  standin_report("call_port::take_dialog", {str::str_int(index), invite.call_id});
}

void call_port::set_trunk(const str& key) { trunk_key = key; }

str call_port::vq_session_report() const { return str(); }

void call_port::record_talk_time() { standin_report("call_port::record_talk_time", {str::str_int(index)}); }

void call_port::reset_rtp_sender() { standin_report("call_port::reset_rtp_sender", {str::str_int(index)}); }

void call_port::pcap_add_sip(const str& packet, const ip_endpoint& source, const ip_endpoint& local_endpoint) {
  (void)packet;
  standin_report("call_port::pcap_add_sip", {str::str_int(index), source.to_string(), local_endpoint.to_string()});
}

void process_port_request(call_port& port, sip_message& request, bool replay) {
  standin_report("process_port_request",
                 {str::str_int(port.index), request.method, str(replay ? "true" : "false"), request.to.tag()});
}

void process_port_response(call_port& port, sip_message& response) {
  standin_report("process_port_response", {str::str_int(port.index), str::str_int(response.status)});
}

void load_codec_preference() { standin_report("load_codec_preference", {}); }
