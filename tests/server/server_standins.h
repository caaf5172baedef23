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
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"
#include "server/call_port_standin.h"
#include "server/core/cpu_meter_standin.h"
#include "server/core/server_tables_standin.h"
#include "server/registrar/reg_instance_standin.h"
#include "server/server_settings_standin.h"
#include "server/sip/sip_message.h"
#include "server/standin_observer_standin.h"
#include "server/transport/send_path_standin.h"
#include "server/trunks/trunk_standin.h"

namespace server_test {

inline std::string s(const str& v) { return std::string(v.data(), v.length()); }
inline str t(const std::string& v) { return str(v.data(), static_cast<int32_t>(v.size())); }

struct standin_call {
  std::string name;
  std::vector<std::string> arguments;
};

inline std::vector<standin_call> calls;
inline std::vector<sip_message> sent;
inline std::map<int, str> settings;

inline void record_call(const char* name, const std::vector<str>& arguments) {
  standin_call c{name, {}};
  for (const str& a : arguments) c.arguments.push_back(s(a));
  calls.push_back(c);
}
inline void record_sent(const sip_message& m) { sent.push_back(m); }
inline str read_setting(int index) {
  auto it = settings.find(index);
  return it == settings.end() ? str() : it->second;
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

class server_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_source_ = srv_settings_source;
    srv_settings_source = read_setting;
    standin_observer = record_call;
    send_packet_observer = record_sent;
    empty_tables();
    srv_run_mutex.lock("server_fixture", 1);
  }
  void TearDown() override {
    srv_run_mutex.unlock("server_fixture", 2);
    empty_tables();
    srv_settings_source = saved_source_;
    standin_observer = nullptr;
    send_packet_observer = nullptr;
  }

  static void empty_tables() {
    calls.clear();
    sent.clear();
    settings.clear();
    for (int32_t i = 0; i < call_port_count; i++)
      if (call_port_at(i)->index >= 0) call_port::erase_call_port(i);
    call_port_index.clear();
    registration_table.clear();
    registration_connections.clear();
    srv_trunks.clear();
    srv_domain_names.clear();
    srv_sip_filters.clear();
    cpu_meter_standin_percent = 0;
    message_repetition_test = nullptr;
    digest_check_test = nullptr;
    calls.clear();
  }

  // The status codes of what was sent, in order.
  static std::vector<int> sent_statuses() {
    std::vector<int> out;
    for (const sip_message& m : sent) out.push_back(m.status);
    return out;
  }

 private:
  str (*saved_source_)(int) = nullptr;
};

}  // namespace server_test
