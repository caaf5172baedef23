// A fixture for the SIP reception and routing tests: it records what the
// server half's stand-ins were asked to do and what was sent, gives the
// code its own server settings, and empties every table it touches before
// and after each test.
//
// Header-only, for the tests alone; everything runs on the test's thread
// with srv_run_mutex held, as the SIP timer thread holds it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"
#include "server/call_port/port_table.h"
#include "tests/server/call_port_wipe.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/media_cpu.h"
#include "server/core/server_tables_standin.h"
#include "server/registrar/reg_instance.h"
#include "bus/post_configuration.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/setting_names.h"
#include "server/core/server_settings.h"
#include "server/call_port/incoming_requests.h"
#include "server/sip/sip_message.h"
#include "server/standin_observer_standin.h"
#include "server/transport/send_path.h"
#include "server/transport/pending_packet.h"
#include "server/trunks/trunk.h"

namespace server_test {

inline std::string s(const str& v) { return std::string(v.data(), v.length()); }
inline str t(const std::string& v) { return str(v.data(), static_cast<int32_t>(v.size())); }

struct standin_call {
  std::string name;
  std::vector<std::string> arguments;
};

inline std::vector<standin_call> calls;
inline std::vector<sip_message> sent;
// The server's settings copy as the tests write it: `settings[i] = v` sends
// the setting message to its handler (the caller holds srv_run_mutex, as
// inside a server_fixture test); clear() empties every setting written.
class server_settings_writer {
 public:
  struct entry {
    int index;
    entry& operator=(const str& value) {
      str message = build_setting(str(setting_names[index]), value);
      int32_t kind = 0;
      str payload;
      soap_next_tlv(message, kind, payload);
      soap_setting(payload);
      written().insert(index);
      return *this;
    }
  };
  entry operator[](int index) { return entry{index}; }
  // Takes srv_run_mutex itself: called between tests, where nobody holds it.
  void clear() {
    srv_run_mutex.lock("server_settings_writer", 1);
    for (int index : std::set<int>(written())) (*this)[index] = str();
    written().clear();
    srv_run_mutex.unlock("server_settings_writer", 2);
  }

 private:
  static std::set<int>& written() {
    static std::set<int> indexes;
    return indexes;
  }
};
inline server_settings_writer settings;

inline void record_call(const char* name, const std::vector<str>& arguments) {
  standin_call c{name, {}};
  for (const str& a : arguments) c.arguments.push_back(s(a));
  calls.push_back(c);
}
inline void record_sent(const sip_message& m) { sent.push_back(m); }

// Requests the registrar holds for their policy, over all records.
inline size_t registrar_held() {
  size_t n = 0;
  for (const auto& [call_id, r] : reg_ins) n += r.security_pending.size();
  return n;
}

// The calls of one stand-in, in order.
inline std::vector<standin_call> calls_of(const std::string& name) {
  std::vector<standin_call> out;
  for (const standin_call& c : calls)
    if (c.name == name) out.push_back(c);
  return out;
}

inline ip_endpoint endpoint(const char* address, int port) {
  return ip_endpoint(parse_ip_adr(str(address)), port);
}

// Lets the SIP, REGISTER and TRUNK lines through while alive (with a
// log_capture for the log itself).
class routing_log_levels {
 public:
  routing_log_levels() {
    mutex_guard g(log_mutex, "routing_log_levels");
    for (int c : {log_cat_sip, log_cat_register, log_cat_trunk}) {
      saved_[c] = system_log.level[c];
      system_log.level[c] = 9;
    }
  }
  ~routing_log_levels() {
    mutex_guard g(log_mutex, "~routing_log_levels");
    for (auto& [c, level] : saved_) system_log.level[c] = level;
  }

 private:
  std::map<int, uint32_t> saved_;
};

// The up messages of the server's builders, recorded like the stand-in calls
// they were before the bus carried them: by builder name and arguments.
inline void record_up_message(const str& message) {
  str rest = message, payload;
  int32_t kind = -1;
  if (!soap_next_tlv(rest, kind, payload)) return;
  std::map<int32_t, str> f;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(payload, tag, value)) f[tag] = value;
  switch (kind) {
    case 1:  // type 149, domain 43, subject 140, body 15, attachment 12
      record_call("out_admin_email", {f[43], f[149], f[140], f[15], f[12]});
      break;
    case 18:  // leg 19, hangup type 107, quality report 117
      record_call("out_hangup", {f[19], f[107], f[117]});
      break;
    case 82:  // ip 69, MAC 4, vendor 160, model 79, version 161
      record_call("out_ua_profile", {f[69], f[4], f[160], f[79], f[161]});
      break;
    case 58: {  // domain 43, leg 64, connection 66, destination 4/101, packet 73, method 88, media 126, trusted 127
      str destination = f.count(4) ? ip_endpoint(f[4], f[101].to_int()).to_string() : str();
      record_call("out_sip_send", {f.count(43) ? f[43] : str("0"), f.count(64) ? f[64] : str("-1"), f[66],
                                   destination, f[73], f[88], f.count(126) ? f[126] : str("0"),
                                   f.count(127) ? f[127] : str("false")});
      break;
    }
    case 34:  // from 57, to 144, content type 149, body 15, subject 140, registration 64
      record_call("out_incoming_im", {f[57], f[144], f[149], f[15], f[140], f[64]});
      break;
    case 42:  // Call-ID 19: the registrar dropped a registration
      record_call("out_registration_ended", {f[19]});
      break;
    case 35:  // Call-ID 19
      record_call("out_im_response", {f[19]});
      break;
    case 80:  // trunk 146, status 73, outcome 77, metrics 117
      record_call("out_trunk_status", {f[146], f[73], f[77], f[117]});
      break;
    default:
      break;
  }
}

class server_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    standin_observer = record_call;
    out_post_observer = record_up_message;
    send_packet_observer = record_sent;
    process_port_request_observer = [](call_port& leg, sip_message& request, bool replay) {
      record_call("process_port_request", {str::str_int(leg.port_index), request.method, str(replay ? "true" : "false"),
                                           request.to.tag()});
    };
    empty_tables();
    srv_run_mutex.lock("server_fixture", 1);
  }
  void TearDown() override {
    srv_run_mutex.unlock("server_fixture", 2);
    empty_tables();
    standin_observer = nullptr;
    out_post_observer = nullptr;
    send_packet_observer = nullptr;
    process_port_request_observer = nullptr;
  }

  static void empty_tables() {
    calls.clear();
    sent.clear();
    settings.clear();
    for (int32_t i = 0; i < call_port_count; i++)
      if (call_port_at(i)->port_index >= 0) wipe_call_port(i);
    callid_ports.clear();
    reg_ins.clear();
    ipadr2regs.clear();
    trunk_table.clear();
    trunk_lines.clear();
    trunk_callids.clear();
    srv_domain_names.clear();
    srv_domain_sip_filters.clear();
    media_cpu.load = (0) * 100;
    message_repetition_test = nullptr;
    calls.clear();
  }

  // The status codes of what was sent, in order.
  static std::vector<int> sent_statuses() {
    std::vector<int> out;
    for (const sip_message& m : sent) out.push_back(m.status);
    return out;
  }

 private:
};

}  // namespace server_test
