// The control side's kind-58 handler: a message the send path posts is read
// back, rendered for the sending socket and handed to the transmit hook; the
// text parses as the SIP message that was sent.
#include <gtest/gtest.h>

#include "app/up_handlers.h"
#include "bus/soap_dispatch.h"
#include "pbx/soap/sip_transmit_standin.h"
#include "server/transport/send_path.h"
#include "tests/server/transport/transport_fixture.h"

namespace {

using namespace transport_test;

std::vector<sip_transmission> transmitted;

class SipTransmitTest : public transport_fixture {
 protected:
  void SetUp() override {
    transport_fixture::SetUp();
    transmitted.clear();
    up_dispatcher = [](const str& message) {
      str rest = message, payload;
      int32_t kind = 0;
      if (soap_next_tlv(rest, kind, payload) && kind == kind_sip_transmit) process_sip_transmit(payload);
    };
    sip_transmit_hook = [](const sip_transmission& t) { transmitted.push_back(t); };
    sip_transmit_local_hook = [](const sip_transmission& t) {
      sip_render_values v;
      v.address = str("192.0.2.2");
      v.port = str("5060");
      v.transport = t.transport;
      return v;
    };
  }
  void TearDown() override {
    sip_transmit_hook = nullptr;
    sip_transmit_local_hook = nullptr;
    transport_fixture::TearDown();
  }
};

TEST_F(SipTransmitTest, SentRequestArrivesRenderedAndParses) {
  sip_message invite = request("INVITE", "call-1@example", "udp 192.0.2.10 5070");
  invite.contact.emplace_back(str("<sip:100@{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>"));
  invite.bodies.emplace_back(str("hello"), str("text/plain"));
  send_packet(invite);
  drain_up();
  ASSERT_EQ(transmitted.size(), 1u);
  const sip_transmission& t = transmitted[0];
  EXPECT_EQ(s(t.transport), "udp");
  EXPECT_EQ(s(t.destination.to_string()), "192.0.2.10:5070");
  EXPECT_EQ(s(t.cseq_method), "INVITE");
  EXPECT_EQ(s(t.text).find("{x-pre"), std::string::npos);
  sip_message parsed(t.text);
  EXPECT_EQ(s(parsed.method), "INVITE");
  ASSERT_EQ(parsed.via.size(), 1u);
  EXPECT_EQ(s(parsed.via[0]).substr(0, 29), "SIP/2.0/UDP 192.0.2.2:5060;br");
  std::string text = s(t.text);
  EXPECT_EQ(text.substr(text.size() - 26), "Content-Length: 5\r\n\r\nhello");
  EXPECT_EQ(s(parsed.body), "hello");
  ASSERT_EQ(parsed.contact.size(), 1u);
  EXPECT_EQ(s(parsed.contact[0].get_uri().to_string()), "sip:100@192.0.2.2:5060;transport=udp");
}

TEST_F(SipTransmitTest, ConnectionWordIsTheTransportWhenNoneIsGiven) {
  sip_message m = request("OPTIONS", "c", "");
  m.connection = str("tls:4");
  send_packet(m);
  drain_up();
  ASSERT_EQ(transmitted.size(), 1u);
  EXPECT_EQ(s(transmitted[0].connection), "tls:4");
  EXPECT_EQ(s(transmitted[0].transport), "tls");
  EXPECT_EQ(s(transmitted[0].text).substr(0, 8), "OPTIONS ");
}

TEST_F(SipTransmitTest, Kind58ReachesTheHandlerThroughTheControlDispatcher) {
  install_up_handlers();
  up_dispatcher = process_soap;
  send_packet(request("OPTIONS", "c", "udp 192.0.2.10 5060"));
  drain_up();
  ASSERT_EQ(transmitted.size(), 1u);
  EXPECT_EQ(s(transmitted[0].text).substr(0, 8), "OPTIONS ");
}

TEST_F(SipTransmitTest, ReadsEveryFieldAndSkipsGarbage) {
  sip_transmission t = read_sip_transmission(str("\x40\x00\x00\x02" "12" "\x2b\x00\x00\x01" "3" "\x7f\x00\x00\x04" "true"
                                                 "\xee\x00\x00\x01" "z" "\x42\x00\x00\x09" "tcp", 31));
  EXPECT_EQ(t.port_index, 12);
  EXPECT_EQ(t.domain, 3);
  EXPECT_TRUE(t.trusted_peer);
  EXPECT_EQ(s(t.connection), "tcp");  // cut short: the bytes that are there
  EXPECT_EQ(s(t.transport), "tcp");
  transmitted.clear();
  process_sip_transmit(str());
  ASSERT_EQ(transmitted.size(), 1u);
  EXPECT_EQ(s(transmitted[0].text), "Content-Length: 0\r\n\r\n");
}

}  // namespace
