// Fixture of the call-port record tests: an empty port table, the server
// mutex held, MEDIA and GENERAL lines kept and the up messages recorded.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bus/soap_message.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/codecs/confmix.h"
#include "tests/server/call_port_wipe.h"
#include "tests/support/log_capture.h"
#include "tests/support/payload_fields.h"
#include "tests/support/posted_messages.h"
#include "tests/support/server_settings.h"

// The port indexes of the members of a conference; empty without a mixer.
inline std::set<int32_t> participant_ports(int32_t conference) {
  std::set<int32_t> ports;
  auto found = conference_mixers.find(conference);
  if (found != conference_mixers.end())
    for (const auto& entry : found->second.participants) ports.insert(entry.first);
  return ports;
}

class port_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_run_mutex.lock("port_fixture", 1);
    wipe_call_ports();
    next_port_slot = 0;
    {
      mutex_guard g(log_mutex, "port_fixture");
      saved_media_ = system_log.level[log_cat_media];
      saved_sip_ = system_log.level[log_cat_sip];
      system_log.level[log_cat_media] = 9;
      system_log.level[log_cat_sip] = 9;
    }
    posted_up.clear();
  }
  void TearDown() override {
    wipe_call_ports();
    conference_mixers.clear();
    posted_up.clear();
    {
      mutex_guard g(log_mutex, "~port_fixture");
      system_log.level[log_cat_media] = saved_media_;
      system_log.level[log_cat_sip] = saved_sip_;
    }
    srv_run_mutex.unlock("port_fixture", 2);
  }

  // A leg allocated and set up for the Call-ID.
  static call_port& new_leg(const char* call_id) {
    const int32_t index = allocate_call_port(str(call_id), str("t-") + str(call_id));
    EXPECT_GE(index, 0);
    call_port& leg = *call_port_at(index);
    leg.setup(str(call_id));
    return leg;
  }
  static std::string text(const str& s) { return std::string(s.bytes(), static_cast<size_t>(s.length())); }
  // Kinds of the up messages, in order.
  static std::vector<int32_t> up_kinds() {
    std::vector<int32_t> kinds;
    for (const str& m : posted_up) kinds.push_back(soap_outer(m).first);
    return kinds;
  }

  log_capture log{9};

 private:
  uint32_t saved_media_ = 0;
  uint32_t saved_sip_ = 0;
};
