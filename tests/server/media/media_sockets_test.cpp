// The RTP/RTCP port pair of a leg: even ports from the leg's range through
// the shuffled pools, RTCP on the odd port above, retries past busy ports.
#include "tests/server/call_port/port_fixture.h"

#include <map>

#include "bus/setting_numbers.h"
#include "foundation/ip_address.h"
#include "foundation/net_info.h"
#include "server/media/media_sockets.h"

namespace {

class media_sockets : public port_fixture {
 protected:
  void SetUp() override {
    port_fixture::SetUp();
    saved_v6_ = ipv6_enabled;
    ipv6_enabled = false;  // the loopback tests bind IPv4 only
    set_server_setting(reg_port_bind4, str("127.0.0.1"));
  }
  void TearDown() override {
    ipv6_enabled = saved_v6_;
    port_fixture::TearDown();
  }
  bool saved_v6_ = true;
};

TEST_F(media_sockets, PoolHandsOutEveryEvenPortOncePerRound) {
  struct Case {
    int32_t begin, end;
    std::vector<int32_t> ports;
  } cases[] = {
      {10000, 10010, {10000, 10002, 10004, 10006, 10008}},
      {10001, 10011, {10000, 10002, 10004, 10006, 10008}},  // masked even
      {20000, 20000, {}},                                   // inverted: defaults, checked below
  };
  for (const Case& c : cases) {
    if (c.ports.empty()) continue;
    SCOPED_TRACE(c.begin);
    std::map<int32_t, int> seen;
    for (int round = 0; round < 3; ++round)
      for (size_t i = 0; i < c.ports.size(); ++i) seen[pick_rtp_port(c.begin, c.end)]++;
    ASSERT_EQ(seen.size(), c.ports.size());
    for (int32_t port : c.ports) EXPECT_EQ(seen[port], 3) << port;
  }
  for (int i = 0; i < 50; ++i) {
    const int32_t port = pick_rtp_port(20000, 20000);
    EXPECT_EQ(port % 2, 0);
    EXPECT_GE(port, 49152);
    EXPECT_LT(port, 57344);
  }
  rtp_port_pool empty(10000, 10000);
  EXPECT_EQ(empty.next_port(), 0);
}

TEST_F(media_sockets, ZeroBoundsTakeTheSettings) {
  set_server_setting(reg_port_begin, str("30000"));
  set_server_setting(reg_port_end, str("30004"));
  for (int i = 0; i < 6; ++i) {
    const int32_t port = pick_rtp_port(0, 0);
    EXPECT_TRUE(port == 30000 || port == 30002) << port;
  }
}

TEST_F(media_sockets, PairIsEvenAndOddOnTheBindAddress) {
  call_port& leg = new_leg("pair@h");
  leg.rtp_port_begin = 40000;
  leg.rtp_port_end = 40100;
  leg.allocate_ports();
  ASSERT_NE(leg.rtp_port, 0);
  EXPECT_EQ(leg.rtp_port % 2, 0);
  EXPECT_GE(leg.rtp_port, 40000);
  EXPECT_LT(leg.rtp_port, 40100);
  EXPECT_EQ(leg.rtp_socket4.local_port(), leg.rtp_port);
  EXPECT_EQ(leg.rtcp_socket4.local_port(), leg.rtp_port + 1);
  EXPECT_EQ(ip_adr_to_string(leg.rtp_socket4.local_endpoint().address), str("127.0.0.1"));
  EXPECT_FALSE(leg.rtp_socket6.is_open());
  EXPECT_TRUE(log.has("Port " + std::to_string(leg.port_index) + ": Allocated ports " +
                      std::to_string(leg.rtp_port) + " and " + std::to_string(leg.rtp_port + 1)));
  // A second call opens nothing and logs nothing.
  const int32_t port = leg.rtp_port;
  log.reset();
  leg.allocate_ports();
  EXPECT_EQ(leg.rtp_port, port);
  EXPECT_EQ(log.count(), 0u);
}

// A busy RTCP port makes the pair fail; the next port of the pool is tried.
TEST_F(media_sockets, BusyPortsAreRetried) {
  udp_socket blockers[2];
  // Range of two pairs; block the RTCP port of the first one.
  ASSERT_TRUE(blockers[0].open(41001, parse_ip_adr(str("127.0.0.1")), false));
  call_port& leg = new_leg("retry@h");
  leg.rtp_port_begin = 41000;
  leg.rtp_port_end = 41004;
  for (int attempt = 0; attempt < 2; ++attempt) {  // whichever the pool gives first
    leg.allocate_ports();
    ASSERT_EQ(leg.rtp_port, 41002);
    EXPECT_EQ(leg.rtcp_socket4.local_port(), 41003);
    leg.rtp_socket4.close();
    leg.rtcp_socket4.close();
    leg.rtp_port = 0;
  }
  // Both pairs busy: ten tries, then no sockets at all.
  ASSERT_TRUE(blockers[1].open(41002, parse_ip_adr(str("127.0.0.1")), false));
  log.reset();
  leg.allocate_ports();
  EXPECT_EQ(leg.rtp_port, 0);
  EXPECT_FALSE(leg.rtp_socket4.is_open() || leg.rtcp_socket4.is_open());
  EXPECT_TRUE(log.has("Port " + std::to_string(leg.port_index) + ": Could not allocate sockets!"));
}

TEST_F(media_sockets, BadBindAddressFallsBackToTheWildcard) {
  set_server_setting(reg_port_bind4, str("not-an-address"));
  call_port& leg = new_leg("wild@h");
  leg.allocate_ports();
  ASSERT_NE(leg.rtp_port, 0);
  EXPECT_EQ(media_bind4, str::str_repeat('\0', 4));
}

}  // namespace
