#include "server/call_port_standin.h"

#include "server/core/kadmel_dispatch_standin.h"

call_port* call_port_at(int32_t index) {
  static call_port* table = new call_port[call_port_count];
  if (index < 0 || index >= call_port_count) return nullptr;
  return &table[index];
}

void (*call_port_action_observer)(int32_t port, const str& action) = nullptr;

namespace {

void tell(const call_port& port, const str& action) {
  if (call_port_action_observer) call_port_action_observer(port.port_number, action);
}

}  // namespace

void call_port::set_playfile(const str& list, bool cache_files) {
  cache = cache_files;
  if (list == play_list) return;  // the same list plays on
  play_list = list;
  tell(*this, str("play ") + list);
}

void call_port::set_conference(int32_t number) { conference = number; }

void call_port::set_pcap(int32_t cobj, const str& dir) {
  pcap_cobj = cobj;
  pcap_dir = dir;
}

void call_port::erase_call_port() {
  int32_t index = port_number;
  tell(*this, str("erase"));
  for (auto it = port_by_callid.begin(); it != port_by_callid.end();) {
    if (it->second == index)
      it = port_by_callid.erase(it);
    else
      ++it;
  }
  *this = call_port();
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
  loop = from->loop;
  end_notice = from->end_notice;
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
