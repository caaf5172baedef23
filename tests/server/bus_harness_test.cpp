// The server half driven from outside, the way the control side drives it:
// received SIP packets go down as kind 38 through the real down queue and
// dispatcher, and what the server hands up as kind 58 is rendered for the
// socket and parsed back, as the transmitter would send it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/hooks.h"
#include "bus/post_sip.h"
#include "bus/setting_numbers.h"
#include "bus/sip_packet_render.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/ip_address.h"
#include "foundation/run_mutexes.h"
#include "server/registrar/reg_instance.h"
#include "server/sip/sip_message.h"
#include "server/standin_observer_standin.h"
#include "tests/support/server_settings.h"

namespace {

std::vector<str> up_messages;

str t(const std::string& v) { return str(v.data(), static_cast<int32_t>(v.size())); }

const ip_endpoint phone(str("\xc0\x00\x02\x07", 4), 5062);
const ip_endpoint local(str("\x7f\x00\x00\x01", 4), 5060);

class bus_harness : public ::testing::Test {
 protected:
  void SetUp() override {
    install_hooks();
    set_server_setting(reg_out_of_dialog_options, str("true"));
    up_messages.clear();
    out_post_observer = [](const str& m) { up_messages.push_back(m); };
  }
  void TearDown() override {
    out_post_observer = nullptr;
    srv_run_mutex.lock("bus_harness", 3);
    reg_ins.clear();
    ipadr2regs.clear();
    srv_run_mutex.unlock("bus_harness", 4);
  }

  // The kinds of the up messages other than the packets to send.
  static std::vector<int32_t> up_kinds() {
    std::vector<int32_t> out;
    for (const str& message : up_messages) {
      str rest = message, payload;
      int32_t kind = 0;
      if (soap_next_tlv(rest, kind, payload) && kind != 58) out.push_back(kind);
    }
    return out;
  }

  // One datagram from the phone, posted down and handled by the server's
  // drain as the SIP timer thread would.
  static void receive(const std::string& text) {
    post_sip_input(str("udp:1"), t(text), phone, local, str("udp"), str());
    srv_run_mutex.lock("bus_harness", 1);
    kadmel_soap();
    srv_run_mutex.unlock("bus_harness", 2);
  }

  // The packets handed up to be sent (kind 58), as the wire would carry them.
  static std::vector<sip_message> transmitted() {
    std::vector<sip_message> out;
    sip_render_values values{str("127.0.0.1"), str("udp"), str("5060"), str(), str("127.0.0.1"), str("IP4")};
    for (const str& message : up_messages) {
      str rest = message, payload;
      int32_t kind = 0;
      if (!soap_next_tlv(rest, kind, payload) || kind != 58) continue;
      int32_t tag = 0;
      str value, fields;
      while (soap_next_tlv(payload, tag, value))
        if (tag == 73) fields = value;
      out.emplace_back(render_sip_packet(fields, values, 0));
    }
    return out;
  }
};

std::string s(const str& v) { return std::string(v.data(), v.length()); }

std::string options(const char* branch) {
  return std::string("OPTIONS sip:pbx@127.0.0.1 SIP/2.0\r\n"
                     "Via: SIP/2.0/UDP 192.0.2.7:5062;branch=") +
         branch +
         "\r\n"
         "From: <sip:100@example.com>;tag=o1\r\n"
         "To: <sip:pbx@127.0.0.1>\r\n"
         "Call-ID: options-1@192.0.2.7\r\n"
         "CSeq: 1 OPTIONS\r\n"
         "Max-Forwards: 70\r\n"
         "Content-Length: 0\r\n\r\n";
}

TEST_F(bus_harness, OptionsIsAnsweredAndItsRepeatAbsorbed) {
  receive(options("z9hG4bK-opt-1"));
  std::vector<sip_message> sent = transmitted();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].is_request);
  EXPECT_EQ(sent[0].status, 200);
  EXPECT_EQ(s(sent[0].call_id), "options-1@192.0.2.7");
  EXPECT_EQ(s(sent[0].cseq_method), "OPTIONS");
  std::string tag = s(sent[0].to.tag());
  EXPECT_FALSE(tag.empty());

  // The same request again is a repetition: the answer goes out again as it
  // was (same To tag), the request is not routed a second time.
  receive(options("z9hG4bK-opt-1"));
  sent = transmitted();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].status, 200);
  EXPECT_EQ(s(sent[1].to.tag()), tag);
}

TEST_F(bus_harness, RegisterIsHandedToTheRegistrar) {
  const std::string reg =
      "REGISTER sip:example.com SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 192.0.2.7:5062;branch=z9hG4bK-reg-1\r\n"
      "From: <sip:100@example.com>;tag=r1\r\n"
      "To: <sip:100@example.com>\r\n"
      "Call-ID: register-1@192.0.2.7\r\n"
      "CSeq: 1 REGISTER\r\n"
      "Contact: <sip:100@192.0.2.7:5062>\r\n"
      "Expires: 3600\r\n"
      "Max-Forwards: 70\r\n"
      "Content-Length: 0\r\n\r\n";
  receive(reg);
  // The registrar asks the control side for the registration's policy and
  // holds the request until it comes.
  EXPECT_EQ(up_kinds(), std::vector<int32_t>{33});
  EXPECT_TRUE(transmitted().empty());
}

TEST_F(bus_harness, GarbageDatagramsAreDroppedWithoutAnAnswer) {
  for (const char* g : {"", "\r\n\r\n", "INVITE", "SIP/2.0 200", "\x01\x02\x03garbage"}) {
    receive(g);
  }
  EXPECT_TRUE(transmitted().empty());
}

}  // namespace
