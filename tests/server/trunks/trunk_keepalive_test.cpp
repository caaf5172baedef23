// Keep-alive mode and interval, the firewall option, and what a keep-alive
// sends.
#include "server/trunks/trunk_keepalive.h"

#include "bus/sip_packet_fields.h"
#include "server/core/trunks.h"
#include "server/sip/stun_message.h"
#include "tests/server/trunks/trunk_fixture.h"
#include "tests/support/soap_fields.h"

namespace trunk_test {
namespace {

class TrunkKeepAlive : public trunk_fixture {};

TEST_F(TrunkKeepAlive, SetupTable) {
  struct Case {
    const char* name;
    const char* proxy;
    const char* transport;
    int32_t configured;  // reg_keep
    int32_t mode;
    int32_t interval;
    bool armed;
  } cases[] = {
      {"stun with interval on UDP", "sip:192.0.2.5;keepalive=stun;interval=25", "udp", 0, 2, 25, true},
      {"STUN in capitals, no interval, UDP", "sip:192.0.2.5;keepalive=STUN", "udp", 0, 2, 20, true},
      {"crlf, no interval, TCP", "sip:192.0.2.5;keepalive=crlf", "tcp", 0, 3, 60, true},
      {"nothing asked, TLS", "", "tls", 0, 3, 30, true},
      {"nothing asked, UDP", "", "udp", 0, 0, 0, false},
      {"reg_keep without packets", "", "udp", 45, 0, 45, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    trunk& t = add("3");
    t.outbound_proxy = str(c.proxy);
    transport_type::parse(t.flow_transport, str(c.transport));
    t.keepalive_interval = c.configured;
    setup_keep_alive(t);
    EXPECT_EQ(t.keepalive_mode, c.mode);
    EXPECT_EQ(t.keepalive_interval, c.interval);
    EXPECT_EQ(t.keepalive_timer.is_pending(), c.armed);
    if (c.armed) EXPECT_NEAR(t.keepalive_timer.seconds_left(), c.interval, 1);
    t.keepalive_timer.clear();
  }
}

TEST_F(TrunkKeepAlive, PendingTimerIsNotMoved) {
  trunk& t = add("3");
  transport_type::parse(t.flow_transport, str("tls"));
  setup_keep_alive(t);
  t.keepalive_timer.callback(sip_timer_queue, seconds_to_ns(5), callback_argument(&send_keep_alive, t.id));
  setup_keep_alive(t);
  EXPECT_NEAR(t.keepalive_timer.seconds_left(), 5, 1);
  t.keepalive_timer.clear();
}

TEST_F(TrunkKeepAlive, FirewallOption) {
  trunk& t = add("3");
  sip_message r;
  r.add_header(str("Supported"), str("path, com.nortelnetworks.firewall"));
  check_firewall_option(t, r);
  EXPECT_TRUE(t.firewall_require);
  EXPECT_EQ(t.keepalive_mode, 3);
  EXPECT_EQ(t.keepalive_interval, 10);
  trunk& u = add("4");
  sip_message other;
  other.add_header(str("k"), str("com.nortelnetworks.firewallx"));
  check_firewall_option(u, other);
  EXPECT_FALSE(u.firewall_require);
}

TEST_F(TrunkKeepAlive, SendTable) {
  struct Case {
    const char* name;
    int32_t mode;
    const char* connection;
    bool sends;
  } cases[] = {
      {"CR LF on the flow", 3, "ctls:192.0.2.10:5061", true},
      {"STUN on the flow", 2, "udp:1", true},
      {"no flow yet: nothing sent, timer kept", 3, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    trunk& t = add("3");
    t.keepalive_mode = c.mode;
    t.keepalive_interval = 15;
    t.flow_connection = str(c.connection);
    t.flow_address = at("192.0.2.10", 5061);
    send_keep_alive(t.id);
    EXPECT_EQ(ups.size(), c.sends ? 1u : 0u);
    EXPECT_TRUE(t.keepalive_timer.is_pending());
    if (c.sends) {
      EXPECT_EQ(ups[0].kind, kind_sip_transmit);
      EXPECT_EQ(ups[0].all(tag_connection_name), std::vector<std::string>{c.connection});
    }
    t.keepalive_timer.clear();
  }
  EXPECT_EQ(text(keep_alive_payload(3)), "\r\n");
  EXPECT_EQ(stun_message_type(keep_alive_payload(2)), stun_binding_request);
  EXPECT_EQ(keep_alive_payload(2).length(), 28);  // header and CHANGE-REQUEST
  send_keep_alive(str("gone"));                   // deleted meanwhile: nothing
}

// A trunk set up again with keep-alives off must not go on sending.
TEST_F(TrunkKeepAlive, SetupWithoutPacketsCancelsThePendingOne) {
  trunk& t = add("3");
  t.keepalive_mode = 3;
  t.keepalive_interval = 15;
  t.keepalive_timer.callback(sip_timer_queue, seconds_to_ns(15), callback_argument(&send_keep_alive, t.id));
  soap_setup_trunk(soap_payload({{trunk_msg::tag_name, "3"}, {trunk_msg::tag_keep_alive, "45"}}));
  EXPECT_FALSE(t.keepalive_timer.is_pending());
  EXPECT_EQ(t.keepalive_mode, 0);
  // Even a run that was already due sends nothing.
  ups.clear();
  t.flow_connection = str("udp:1");
  send_keep_alive(t.id);
  EXPECT_TRUE(ups_of(kind_sip_transmit).empty());
}

}  // namespace
}  // namespace trunk_test
