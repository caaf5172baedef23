// A call leg for the signalling tests: a set-up slot of the port table, and
// records of what the leg sent (responses and requests), posted up and asked
// of the stand-ins of its neighbours.
//
// Header-only, for the tests alone; the test's thread holds srv_run_mutex
// as the SIP timer thread would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_names.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/sip/sip_message.h"
#include "server/standin_observer_standin.h"
#include "server/transport/send_path.h"
#include "server/trunks/trunk.h"
#include "tests/support/payload_fields.h"
#include "tests/support/posted_messages.h"
#include "tests/support/server_settings.h"

namespace leg_test {

inline std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

struct standin_call {
  std::string name;
  std::vector<std::string> arguments;
};
inline std::vector<standin_call> calls;
inline std::vector<sip_message> sent;       // by send_packet: responses and requests
inline std::vector<sip_message> requests;   // the requests among them

inline std::vector<standin_call> calls_of(const std::string& name) {
  std::vector<standin_call> out;
  for (const standin_call& c : calls)
    if (c.name == name) out.push_back(c);
  return out;
}

// "Name: value" of every header of the message, in order.
inline std::vector<std::string> header_lines(const sip_message& m) {
  std::vector<std::string> out;
  for (const sip_header& h : m.headers) out.push_back(s(h.name) + ": " + s(h.value));
  return out;
}

// The up messages of one kind, as their field lists.
inline std::vector<soap_field_list> up_messages(int32_t kind) {
  std::vector<soap_field_list> out;
  for (const str& m : posted_up) {
    auto [k, payload] = soap_outer(m);
    if (k == kind) out.push_back(payload_fields(payload));
  }
  return out;
}

inline std::string field(const soap_field_list& fields, int32_t tag) {
  for (const auto& [t, v] : fields)
    if (t == tag) return v;
  return "<none>";
}

inline sip_message parse(const std::string& text) { return sip_message(str(text.c_str())); }

inline void record_up(const str& message) { posted_up.push_back(message); }

class leg_fixture : public ::testing::Test {
 protected:
  static constexpr int32_t slot = 5;

  void SetUp() override {
    reset_records();
    standin_observer = [](const char* name, const std::vector<str>& arguments) {
      standin_call c{name, {}};
      for (const str& a : arguments) c.arguments.push_back(s(a));
      calls.push_back(c);
    };
    send_packet_observer = [](const sip_message& m) {
      sent.push_back(m);
      if (m.is_request) requests.push_back(m);
    };
    out_post_observer = record_up;
    trunk_table.clear();
    srv_run_mutex.lock("leg_fixture", 1);
    leg = call_port_at(slot);
    leg->clear();
    leg->setup(str("leg-5@example.com"));
    leg->port_index = slot;
    leg->local_party = name_addr(str("<sip:41@pbx.example.com>;tag=own1"));
    leg->remote_party = name_addr(str("\"Alice\" <sip:40@example.com>;tag=far1"));
    leg->dialog_records[str("far1")] = dialog_record{true, {name_addr(str("<sip:40@192.0.2.7:5062>"))}};
  }
  void TearDown() override {
    leg->cleanup_timer.clear();
    leg->ring_timer.clear();
    leg->rtp_timeout_timer.clear();
    leg->abs_timer.clear();
    leg->clear();
    srv_run_mutex.unlock("leg_fixture", 2);
    standin_observer = nullptr;
    send_packet_observer = nullptr;
    out_post_observer = record_up;  // as posted_messages.h installs it
    trunk_table.clear();
    reset_records();
  }
  static void reset_records() {
    calls.clear();
    sent.clear();
    requests.clear();
    posted_up.clear();
  }

  call_port* leg = nullptr;
};

}  // namespace leg_test
