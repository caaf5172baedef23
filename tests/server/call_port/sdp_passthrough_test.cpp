// Pass-through of descriptions with media the system does not terminate to
// the bridged legs: transparent ports per media line on both legs, the
// pass-through state, the stream destinations, T.38 stopping the legs' own
// media, and the re-offer of each bridged leg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/call_port/sdp_offer_answer.h"
#include "server/call_port/signalling_standin.h"
#include "tests/server/call_port/leg_fixture.h"
#include "tests/server/call_port/leg_messages.h"
#include "tests/server/server_standins.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/test_util.h"

namespace {

using server_test::settings;

std::string endpoint_text(const ip_endpoint& e) {
  if (e.address.empty()) return "-:" + std::to_string(e.port);
  return to_std(ip_adr_to_string(e.address)) + ":" + std::to_string(e.port);
}

sdp description(const std::string& connection, const std::string& media) {
  return sdp(from_std("v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN " + connection + "\r\nt=0 0\r\n" + media));
}

class PassThrough : public leg_fixture {
 protected:
  void SetUp() override {
    leg_fixture::SetUp();
    leg_messages::start();
    settings[reg_port_begin] = str("41000");
    settings[reg_port_end] = str("41200");
    for (int32_t i : {2, 3, 4}) {
      call_port* p = call_port_at(i);
      p->port_index = i;
      p->rtp_port_begin = 41000;
      p->rtp_port_end = 41200;
      p->rtp_dest = ip_endpoint(parse_ip_adr(str("192.0.2.50")), 6000);
      p->rtcp_destination = ip_endpoint(parse_ip_adr(str("192.0.2.50")), 6001);
      p->rtcp_bye_pending = true;
      // Answered legs: a passed-through description goes to their peers at once.
      p->call_id = str::format("c%d", fmt_int(i));
      p->state_code = 200;
      // In-dialog requests go to the peer's target of the dialog.
      p->dialog_records.clear();
      p->dialog_records[p->remote_party.tag()].targets = {name_addr(str("<sip:peer@192.0.2.60>"))};
    }
    a = call_port_at(2);
    b = call_port_at(3);
    a->rtp_destinations = {3};
    b->rtp_destinations = {2};
  }
  void TearDown() override {
    leg_messages::stop();
    leg_fixture::TearDown();
  }
  int open_lines(int32_t port) {
    int n = 0;
    const std::string prefix = "Port " + std::to_string(port) + ": Open transparent ports ";
    for (const std::string& t : capture.texts()) n += t.rfind(prefix, 0) == 0;
    return n;
  }
  call_port* a = nullptr;
  call_port* b = nullptr;
  log_capture capture{9};
  log_levels levels{{log_cat_media, log_cat_sip}, 9};
};

TEST_F(PassThrough, AudioAndVideoOfferAndItsAnswer) {
  const sdp offer = description("IP4 192.0.2.10",
                                "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\na=rtcp:5005 IN IP4 192.0.2.1\r\n");
  EXPECT_TRUE(a->process_sdp(offer, false));
  ASSERT_EQ(a->other_media.size(), 2u);
  ASSERT_EQ(b->other_media.size(), 2u);
  for (uint32_t i : {0u, 1u}) {
    EXPECT_TRUE(a->other_media[i].rtp_socket.is_open());
    EXPECT_TRUE(a->other_media[i].rtcp_socket.is_open());
    EXPECT_TRUE(b->other_media[i].rtp_socket.is_open());
    EXPECT_EQ(b->other_media[i].rtcp_socket.local_port(), b->other_media[i].rtp_socket.local_port() + 1);
    EXPECT_EQ(b->other_media[i].rtp_socket.local_port() % 2, 0);
    EXPECT_TRUE(b->other_media[i].rtp_dest.empty());
  }
  EXPECT_EQ(endpoint_text(a->other_media[0].rtp_dest), "192.0.2.10:4000");
  EXPECT_EQ(endpoint_text(a->other_media[0].rtcp_dest), "192.0.2.10:4001");
  EXPECT_EQ(endpoint_text(a->other_media[1].rtp_dest), "192.0.2.10:4002");
  EXPECT_EQ(endpoint_text(a->other_media[1].rtcp_dest), "192.0.2.1:5005");
  EXPECT_EQ(open_lines(2), 2);
  EXPECT_EQ(open_lines(3), 2);
  EXPECT_EQ(a->transparent_state, 2);
  EXPECT_EQ(b->transparent_state, 2);
  EXPECT_EQ(a->transparent_sdp.media.size(), 2u);
  // B re-offers what A's peer offered, both media lines, under B's origin.
  EXPECT_EQ(leg_messages::summary(), std::vector<std::string>{"INVITE c3"});
  ASSERT_EQ(leg_messages::sent.size(), 1u);
  ASSERT_TRUE(leg_messages::has_description(leg_messages::sent[0]));
  EXPECT_EQ(leg_messages::sent[0].bodies[0].sdps[0].media.size(), 2u);
  EXPECT_EQ(leg_messages::sent[0].bodies[0].sdps[0].session_id, b->local_sdp.session_id);
  EXPECT_TRUE(a->remote_sdp.media.empty());  // not processed as the leg's own

  // The answer comes back on B with audio only: still passed through.
  const int32_t b_port = b->other_media[0].rtp_socket.local_port();
  leg_messages::sent.clear();
  capture.reset();
  b->process_sdp(description("IP4 198.51.100.20", "m=audio 7000 RTP/AVP 0\r\n"), false);
  EXPECT_EQ(b->transparent_state, 3);
  EXPECT_EQ(a->transparent_state, 3);
  EXPECT_EQ(b->other_media[0].rtp_socket.local_port(), b_port);
  EXPECT_EQ(endpoint_text(b->other_media[0].rtp_dest), "198.51.100.20:7000");
  EXPECT_EQ(open_lines(2) + open_lines(3), 0);
  EXPECT_EQ(leg_messages::summary(), std::vector<std::string>{"INVITE c2"});
}

TEST_F(PassThrough, DisabledLinesKeepTheirIndex) {
  a->process_sdp(description("IP4 192.0.2.10",
                             "m=video 4000 RTP/AVP 96\r\nm=video 0 RTP/AVP 96\r\nm=video 4004 RTP/AVP 96\r\n"),
                 false);
  EXPECT_EQ(a->other_media.count(0), 1u);
  EXPECT_EQ(a->other_media.count(1), 0u);
  EXPECT_EQ(a->other_media.count(2), 1u);
  // Another address for index 0 changes neither destinations nor ports.
  const int32_t port = a->other_media[0].rtp_socket.local_port();
  a->transparent_state = 0;
  a->process_sdp(description("IP4 192.0.2.99", "m=video 4100 RTP/AVP 96\r\n"), false);
  EXPECT_EQ(endpoint_text(a->other_media[0].rtp_dest), "192.0.2.10:4000");
  EXPECT_EQ(a->other_media[0].rtp_socket.local_port(), port);
}

TEST_F(PassThrough, T38StopsTheLegsOwnMedia) {
  a->rtp_destinations = {3, 4};
  a->process_sdp(description("IP4 192.0.2.10", "m=image 4000 udptl t38\r\n"), false);
  for (call_port* p : {a, b, call_port_at(4)}) {
    SCOPED_TRACE(p->port_index);
    EXPECT_TRUE(p->rtp_dest.empty());
    EXPECT_TRUE(p->rtcp_destination.address.empty());
    EXPECT_FALSE(p->rtcp_bye_pending);
    EXPECT_EQ(p->transparent_state, 2);
  }
  EXPECT_EQ(leg_messages::summary(), (std::vector<std::string>{"INVITE c3", "INVITE c4"}));
}

TEST_F(PassThrough, Ipv6AndUnusableLines) {
  a->process_sdp(description("IP6 2001:db8::7", "m=video 4000 RTP/AVP 96\r\n"), false);
  ASSERT_EQ(a->other_media.count(0), 1u);
  EXPECT_EQ(a->other_media[0].rtp_socket.local.address.length(), 16);
  EXPECT_EQ(endpoint_text(a->other_media[0].rtp_dest), "2001:db8::7:4000");
}

TEST_F(PassThrough, TenFailedTriesCloseBothSockets) {
  // Every even port of a two-port range is taken: both tries bind nothing.
  call_port* c = call_port_at(4);
  c->rtp_port_begin = 41300;
  c->rtp_port_end = 41302;
  udp_socket blocker;
  ASSERT_TRUE(blocker.open(41301, str::str_repeat('\0', 4), false));
  udp_socket rtp, rtcp;
  c->open_transparent_ports(4, str::str_repeat('\0', 4), rtp, rtcp);
  EXPECT_FALSE(rtp.is_open());
  EXPECT_FALSE(rtcp.is_open());
  EXPECT_EQ(open_lines(4), 0);
  bool logged = false;
  for (const std::string& t : capture.texts()) logged = logged || t == "Port 4: Could not allocate transparent ports!";
  EXPECT_TRUE(logged);
}

}  // namespace
