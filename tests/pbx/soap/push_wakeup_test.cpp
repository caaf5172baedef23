// Calls to an app reached by push: the INVITE is kept and a wake-up pushed,
// a CANCEL drops it and pushes the cancel, the record expires after 60
// seconds, and every other packet on an "fcm" name is dropped.
#include "pbx/soap/push_wakeup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "foundation/run_mutexes.h"
#include "pbx/soap/app_wakeup_standin.h"
#include "pbx/soap/sip_transmit.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/test_util.h"

namespace {

std::vector<std::string> pushes;

str packet(const char* start, int32_t port, const char* token = "tok:en:1", bool with_port = true) {
  str fields = soap_tlv(tag_start_line, str(start)) + soap_tlv(tag_length_name, str("Content-Length"));
  str p = soap_tlv_int(tag_domain_id, 4);
  if (with_port) p += soap_tlv_int(tag_port_index, port);
  p += soap_tlv(tag_connection_name, str("fcm:") + str(token));
  p += soap_tlv(tag_packet, fields);
  p += soap_tlv(tag_call_id, str("cid-1"));
  p += soap_tlv(tag_caller_number, str("201"));
  p += soap_tlv(tag_caller_name, str("Alice"));
  return p;
}

class PushWakeup : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrl_run_mutex.lock("PushWakeup", 1);
    pushes.clear();
    fcm_calls.clear();
    app_wakeup_observer = [](int32_t domain, const str& token, const str& message, const str& call_id,
                             const str& number, const str& name) {
      pushes.push_back(std::to_string(domain) + "|" + to_std(token) + "|" + to_std(message) + "|" +
                       to_std(call_id) + "|" + to_std(number) + "|" + to_std(name));
    };
  }
  void TearDown() override {
    app_wakeup_observer = nullptr;
    fcm_calls.clear();
    ctrl_run_mutex.unlock("PushWakeup", 2);
  }
  bool logged(const std::string& text) {
    for (const std::string& t : log.texts())
      if (t == text) return true;
    return false;
  }
  log_capture log;
  log_levels levels{{log_cat_sip}, 9};
};

TEST_F(PushWakeup, InviteIsKeptAndWakesTheApp) {
  process_sip_transmit(packet("INVITE sip:100@a SIP/2.0\r\n", 7));
  ASSERT_EQ(fcm_calls.count(7), 1u);
  fcm_call& call = fcm_calls[7];
  EXPECT_EQ(call.domain, 4);
  EXPECT_EQ(to_std(call.call_id), "cid-1");
  EXPECT_TRUE(call.expiry.is_armed());
  EXPECT_GE(call.expiry.seconds_left(), 59);
  EXPECT_TRUE(logged("Wakeup for ID 7 from 201 (cid-1)"));
  EXPECT_EQ(pushes, (std::vector<std::string>{"4|tok:en:1|{\"id\":\"7\"}|cid-1|201|Alice"}));

  process_sip_transmit(packet("INVITE sip:100@b SIP/2.0\r\n", 7));  // replaces the kept packet
  EXPECT_EQ(fcm_calls.size(), 1u);
  EXPECT_NE(to_std(fcm_calls[7].fields).find("sip:100@b"), std::string::npos);
  EXPECT_EQ(pushes.size(), 2u);

  expire_app_call(7);
  EXPECT_TRUE(fcm_calls.empty());
  EXPECT_TRUE(logged("Expiring FCM call 7 "));
}

TEST_F(PushWakeup, CancelDropsTheKeptInviteOnce) {
  process_sip_transmit(packet("INVITE sip:100@a SIP/2.0\r\n", 7));
  pushes.clear();
  process_sip_transmit(packet("CANCEL sip:100@a SIP/2.0\r\n", 7));
  EXPECT_TRUE(fcm_calls.empty());
  EXPECT_TRUE(logged("Cancel FCM call 7"));
  EXPECT_EQ(pushes, (std::vector<std::string>{"4|tok:en:1|{\"id\":\"7\",\"action\":\"cancel\"}|cid-1||"}));
  pushes.clear();
  log.reset();
  process_sip_transmit(packet("CANCEL sip:100@a SIP/2.0\r\n", 7));
  EXPECT_TRUE(pushes.empty());
  EXPECT_FALSE(logged("Cancel FCM call 7"));
}

TEST_F(PushWakeup, OtherPacketsAreDropped) {
  for (const char* start : {"BYE sip:a SIP/2.0\r\n", "OPTIONS sip:a SIP/2.0\r\n", "SIP/2.0 180 Ringing\r\n", "INV"}) {
    SCOPED_TRACE(start);
    process_sip_transmit(packet(start, 7));
    EXPECT_TRUE(fcm_calls.empty());
    EXPECT_TRUE(pushes.empty());
  }
}

TEST_F(PushWakeup, WithoutPortIndexTheRecordIsKeptUnder65536) {
  process_sip_transmit(packet("INVITE sip:100@a SIP/2.0\r\n", 0, "t", false));
  EXPECT_EQ(fcm_calls.count(65536), 1u);
}

TEST_F(PushWakeup, EmptyTokenPushesNothing) {
  process_sip_transmit(packet("INVITE sip:100@a SIP/2.0\r\n", 3, ""));
  EXPECT_EQ(fcm_calls.count(3), 1u);
  EXPECT_TRUE(pushes.empty());
}

}  // namespace
