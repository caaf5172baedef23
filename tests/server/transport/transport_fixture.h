// The fixture of the SIP transport tests: the test holds srv_run_mutex, the
// up messages are caught from the queue stand-in's dispatcher, the
// neighbours of the send path (destination resolution, response routing,
// trunks, registrations, call legs) are played through their hooks, and the
// pending-packet table, the dialog table and the SIP timer queue are emptied
// before and after each test. Timers are run by hand (fire), never waited for.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/registrar/registrar.h"
#include "server/sip/sip_message.h"
#include "server/transport/destination_resolution.h"
#include "server/transport/known_callids.h"
#include "server/transport/pending_packet.h"
#include "server/transport/response_routing.h"
#include "server/trunks/trunk.h"
#include "tests/server/call_port_wipe.h"
#include "tests/support/server_settings.h"

namespace transport_test {

inline std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }
inline str t(const std::string& v) { return str(v.data(), static_cast<int32_t>(v.size())); }

// One message that went up: its kind and its fields in order.
struct up_message {
  int32_t kind = -1;
  std::vector<std::pair<int32_t, std::string>> fields;

  bool has(int32_t tag) const {
    for (const auto& f : fields)
      if (f.first == tag) return true;
    return false;
  }
  std::string get(int32_t tag) const {
    for (const auto& f : fields)
      if (f.first == tag) return f.second;
    return {};
  }
  std::vector<int32_t> tags() const {
    std::vector<int32_t> out;
    for (const auto& f : fields) out.push_back(f.first);
    return out;
  }
};

inline up_message decode_message(const str& message) {
  up_message out;
  str rest = message, payload;
  int32_t kind = 0;
  if (!soap_next_tlv(rest, kind, payload)) return out;
  out.kind = kind;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(payload, tag, value)) out.fields.emplace_back(tag, s(value));
  return out;
}

// The packet template of a kind-58 message as SIP text, without filling.
inline std::string packet_text(const up_message& m) {
  str rest = t(m.get(tag_packet)), value;
  int32_t tag = 0;
  std::string out;
  while (soap_next_tlv(rest, tag, value))
    if (tag == tag_start_line || tag == tag_filled_header || tag == tag_plain_header) out += s(value);
  return out;
}

// The first line of a packet, e.g. "INVITE sip:bob@192.0.2.10 SIP/2.0".
inline std::string start_line(const up_message& m) {
  std::string text = packet_text(m);
  return text.substr(0, text.find("\r\n"));
}

// The value of the first header line of that name in the packet.
inline std::string header(const up_message& m, const std::string& name) {
  std::string text = packet_text(m);
  size_t at = text.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  at += name.size() + 4;
  return text.substr(at, text.find("\r\n", at) - at);
}

// Hands what waits in the up queue to the dispatcher (the tests' capture),
// and cancels the control side's drain that the posts armed, so that no
// test leaves it behind on the control timer queue.
inline void cancel_timers_of(timer_queue& queue, void (*fn)()) {
  std::vector<timer*> found;
  for (auto& entry : queue.entries)
    if (entry.second.owner->function == reinterpret_cast<callback_function>(fn)) found.push_back(entry.second.owner);
  for (timer* t : found) t->clear();
}

inline void drain_up() {
  out_flush();  // takes the posts' mark, as the server's pass would
  tellmar_soap();
  cancel_timers_of(ctrl_timer_queue, tellmar_soap);
}

// The same for the down queue; the caller holds srv_run_mutex.
inline void drain_down() {
  kadmel_flush();
  kadmel_soap();
  cancel_timers_of(sip_timer_queue, kadmel_soap);
}

// The up messages caught so far; every read drains the queue first.
class up_capture {
 public:
  void push_back(const up_message& m) { items_.push_back(m); }
  std::vector<up_message>& all() {
    drain_up();
    return items_;
  }
  size_t size() { return all().size(); }
  bool empty() { return all().empty(); }
  void clear() { all().clear(); }
  up_message& operator[](size_t i) { return all()[i]; }
  std::vector<up_message>::iterator begin() { return all().begin(); }
  std::vector<up_message>::iterator end() { return items_.end(); }

 private:
  std::vector<up_message> items_;
};

inline up_capture up_messages;
inline std::vector<sip_message> routed_back;
inline std::vector<std::string> unrouted_steps;  // fronts of queues the stand-in resolution saw
inline std::vector<int32_t> releases;
inline std::vector<int> changed_settings;

// Sets a setting of the server's copy for this test; TearDown empties it.
inline void set_setting(int index, const char* value) {
  set_server_setting(index, str(value));
  changed_settings.push_back(index);
}

// Runs a timer's callback as the queue would when it is due.
inline void fire(timer& tm) {
  ASSERT_TRUE(tm.is_armed());
  callback_argument run(tm);
  tm.clear();
  run.invoke();
}

// ms from a moment taken before the timer was armed until it is due. A
// loaded machine only makes it longer, never shorter.
inline int64_t due_after_ms(timer& tm, uint64_t since_ns) {
  if (!tm.is_armed()) return -1;
  return (tm.position->first - static_cast<int64_t>(since_ns)) / 1000000;
}

inline void clear_transport_state() {
  for (auto& entry : pending_packets) {
    entry.second.get()->retransmit_timer.clear();
    entry.second.get()->timeout_timer.clear();
  }
  pending_packets.clear();
  while (!sip_timer_queue.entries.empty()) sip_timer_queue.entries.begin()->second.owner->clear();
  known_callids.clear();
}

class transport_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_run_mutex.lock("transport_fixture", 1);
    clear_transport_state();
    up_messages.clear();
    routed_back.clear();
    unrouted_steps.clear();
    releases.clear();
    trunk_table.clear();
    up_dispatcher = [](const str& message) { up_messages.push_back(decode_message(message)); };
    // Destination resolution stand-in: a ready destination at the front is
    // taken as resolution would; anything else is noted and left.
    route_pending_packet_observer = [](const pending_packet_ref& ref) {
      pending_packet& p = *ref.get();
      if (p.resolve_queue.empty()) return;
      std::string front = s(p.resolve_queue.front());
      std::string word = front.substr(0, front.find(' '));
      if (word == "udp" || word == "tcp" || word == "tls") resend_packet(ref);
      else unrouted_steps.push_back(front);
    };
    travel_backward_observer = [](const sip_message& m) { routed_back.push_back(m); };
    call_port_release_observer = [](int32_t index) { releases.push_back(index); };
  }
  void TearDown() override {
    drain_up();
    clear_transport_state();
    for (int32_t i = 0; i < call_port_count; ++i) {
      call_port* leg = call_port_at(i);
      // A hung-up leg has its time-out armed: wiped, nothing is left behind.
      if (leg->port_index >= 0 || leg->websocket_leg) wipe_call_port(i);
    }
    up_dispatcher = nullptr;
    route_pending_packet_observer = nullptr;
    travel_backward_observer = nullptr;
    call_port_release_observer = nullptr;
    trunk_table.clear();
    reg_ins.clear();
    ipadr2regs.clear();
    for (int index : changed_settings) set_server_setting(index, str());
    changed_settings.clear();
    srv_run_mutex.unlock("transport_fixture", 2);
  }

  // A request of a dialog from alice (tag a1) to bob, aimed at 192.0.2.10
  // over UDP unless the preset says otherwise.
  static sip_message request(const char* method, const char* call_id = "call-1@example",
                             const char* preset = "udp 192.0.2.10 5060") {
    sip_message r(t(method), name_addr(str("\"Alice\" <sip:alice@example.com>;tag=a1")),
                  name_addr(str("<sip:bob@example.com>")), t(call_id), str());
    r.request_uri = uri(str("sip:bob@192.0.2.10"));
    r.resolve_preset = t(preset);
    return r;
  }

  // The newest pending record of the Call-ID.
  static pending_packet* newest(const char* call_id = "call-1@example") {
    pending_packet* last = nullptr;
    auto range = pending_packets.equal_range(t(call_id));
    for (auto it = range.first; it != range.second; ++it) last = it->second.get();
    return last;
  }

  // A response of the far end to a record's request, with a To tag.
  static sip_message answer(const pending_packet& p, int status, const char* reason = "Reason") {
    sip_message r(status, t(reason), p.message);
    r.to.set_tag(str("b1"));
    return r;
  }
};

}  // namespace transport_test
