// Set-up and clearing of a leg, its sender links, conference membership
// and erasing.
#include "tests/server/call_port/port_fixture.h"

#include "bus/setting_numbers.h"
#include "server/transport/known_callids.h"
#include "server/transport/pending_packet.h"

namespace {

using port_setup = port_fixture;

TEST_F(port_setup, SetupTakesSettingsAndMakesAFreshIdentity) {
  struct Case {
    const char* taglen;
    const char* savp;
    const char* timeout;
    const char* suite;
    const char* profile;
    int32_t rtp_timeout;
  } cases[] = {
      {"80", "true", "3", "AES_CM_128_HMAC_SHA1_80", "RTP/SAVP", 10},
      {"32", "false", "45", "AES_CM_128_HMAC_SHA1_32", "RTP/AVP", 45},
      {"", "TRUE", "", "AES_CM_128_HMAC_SHA1_32", "RTP/AVP", 10},
  };
  set_server_setting(reg_port_begin, str("20000"));
  set_server_setting(reg_port_end, str("20100"));
  set_server_setting(reg_tos_rtp, str("ef"));
  set_server_setting(reg_rtcp_dup_rle, str("True"));  // only the exact "true" counts
  set_server_setting(reg_rtcp_voip_metrics, str("true"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taglen);
    set_server_setting(reg_sdp_taglen, str(c.taglen));
    set_server_setting(reg_sdp_savp, str(c.savp));
    set_server_setting(reg_timeout_connected, str(c.timeout));
    call_port& leg = new_leg("setup@h");
    EXPECT_EQ(text(leg.srtp_suite), c.suite);
    EXPECT_EQ(text(leg.sdp_profile), c.profile);
    EXPECT_EQ(leg.rtp_timeout, c.rtp_timeout);
    EXPECT_TRUE(leg.rtp_timeout_timer.is_armed());
    EXPECT_EQ(leg.rtp_port_begin, 20000);
    EXPECT_EQ(leg.rtp_port_end, 20100);
    EXPECT_EQ(text(leg.tos_rtp), "ef");
    EXPECT_FALSE(leg.xr_dup_rle);
    EXPECT_TRUE(leg.xr_voip_metrics);
    EXPECT_EQ(leg.srtp_tx_key.length(), 30);
    EXPECT_EQ(leg.local_ssrc.length(), 4);
    EXPECT_EQ(leg.srtp_tx_key_used, leg.srtp_tx_key);
    EXPECT_GE(leg.tx_seq, 16384);
    EXPECT_LE(leg.tx_seq, 49151);
    ASSERT_EQ(leg.local_sdp.media.size(), 1u);
    EXPECT_EQ(text(leg.local_sdp.media[0].port), "{x-pre-lport}");
    EXPECT_EQ(text(leg.local_sdp.media[0].transport), c.profile);
    EXPECT_EQ(text(leg.local_sdp.media[0].direction), "a=sendrecv");
    EXPECT_EQ(leg.local_sdp.session_version, leg.local_sdp.session_id);
    EXPECT_EQ(text(leg.local_sdp.connection), "{x-pre-adrs}");
    call_port::erase_call_port(leg.port_index);
  }
}

// Two legs never share a master key or an SSRC.
TEST_F(port_setup, KeysAndSsrcsDiffer) {
  call_port& a = new_leg("a@h");
  call_port& b = new_leg("b@h");
  EXPECT_NE(a.srtp_tx_key, b.srtp_tx_key);
  EXPECT_NE(a.local_ssrc, b.local_ssrc);
}

TEST_F(port_setup, SetupRepairsOnlyItsOwnLinks) {
  call_port& leg = new_leg("stale@h");
  call_port& other = new_leg("other@h");
  leg.rtp_destinations.insert(other.port_index);
  leg.listeners.insert(other.port_index);
  leg.add_source(other.port_index, 0);
  other.add_source(leg.port_index, 0);
  log.reset();
  leg.setup(str("stale@h"));
  EXPECT_TRUE(leg.rtp_destinations.empty());
  EXPECT_TRUE(leg.listeners.empty());
  EXPECT_EQ(leg.senders[0].source_port, -1);
  EXPECT_EQ(other.senders[0].source_port, leg.port_index);  // untouched
  EXPECT_TRUE(log.has("Dangling connection for call stale@h, cleaning up", 1));
  EXPECT_TRUE(log.has("Still other ports listening into call call stale@h, cleaning up", 1));
  EXPECT_TRUE(log.has("Still other ports sending into call call stale@h, cleaning up", 1));
}

TEST_F(port_setup, SenderQueuesTakeTwoSources) {
  call_port& leg = new_leg("q@h");
  leg.add_source(5, 0);
  leg.add_source(6, 1);
  leg.add_source(7, 2);  // both taken: nothing changes
  EXPECT_EQ(leg.senders[0].source_port, 5);
  EXPECT_EQ(leg.senders[1].source_port, 6);
  leg.drop_source(6, 0);  // kind differs
  EXPECT_EQ(leg.senders[1].source_port, 6);
  leg.drop_source(6, 1);
  EXPECT_EQ(leg.senders[1].source_port, -1);
  EXPECT_EQ(leg.senders[1].kind, -1);
}

TEST_F(port_setup, ConferenceRoomsComeAndGo) {
  set_server_setting(reg_timeout_conference, str("4"));
  call_port& a = new_leg("c1@h");
  call_port& b = new_leg("c2@h");
  a.rtp_timeout_timer.clear();
  a.set_conference(9);
  a.set_conference(9);
  b.set_conference(9);
  EXPECT_EQ(participant_ports(9), (std::set<int32_t>{a.port_index, b.port_index}));
  EXPECT_EQ(a.rtp_timeout, 10);  // raised to 10
  a.rtp_timeout_timer.clear();
  a.set_conference(0);
  EXPECT_TRUE(a.rtp_timeout_timer.is_armed()) << "leaving re-arms the time-out";
  EXPECT_EQ(conference_mixers.count(9), 1u);
  b.set_conference(0);
  EXPECT_EQ(conference_mixers.count(9), 0u) << "the last member takes the room with it";
}

TEST_F(port_setup, ClearDropsEveryLink) {
  call_port& a = new_leg("a@h");
  call_port& b = new_leg("b@h");
  call_port& c = new_leg("c@h");
  // b feeds a as its RTP (kind 0) and as a listened leg (kind 1); b sends to c
  // and c listens into b.
  b.rtp_destinations.insert(a.port_index);
  a.add_source(b.port_index, 0);
  b.listeners.insert(a.port_index);
  a.add_source(b.port_index, 1);
  b.rtp_destinations.insert(c.port_index);
  c.add_source(b.port_index, 0);
  c.listeners.insert(b.port_index);
  b.add_source(c.port_index, 1);
  b.set_conference(3);
  b.allocate_ports();
  ASSERT_NE(b.rtp_port, 0);
  b.rtp_timeout_timer.callback(sip_timer_queue, 1000000000, callback_argument());
  b.cleanup_timer.callback(sip_timer_queue, 1000000000, callback_argument());
  const int32_t index = b.port_index;
  posted_up.clear();
  b.clear();
  EXPECT_TRUE(b.is_free());
  EXPECT_EQ(b.rtp_port, 0);
  EXPECT_FALSE(b.rtp_socket4.is_open() || b.rtcp_socket4.is_open());
  EXPECT_TRUE(b.call_id.empty());
  EXPECT_TRUE(b.rtp_destinations.empty() && b.listeners.empty());
  EXPECT_EQ(a.senders[0].source_port, -1);
  EXPECT_EQ(a.senders[1].source_port, -1);
  EXPECT_EQ(c.senders[0].source_port, -1);
  EXPECT_EQ(c.listeners.count(index), 0u);
  EXPECT_EQ(conference_mixers.count(3), 0u);
  EXPECT_FALSE(b.rtp_timeout_timer.is_armed() || b.cleanup_timer.is_armed() || b.abs_timer.is_armed());
  EXPECT_TRUE(b.srtp_tx_key.empty() && b.local_ssrc.empty());
  EXPECT_EQ(up_kinds(), std::vector<int32_t>{25});
  EXPECT_TRUE(log.has("Port " + std::to_string(index) + ": Clearing port with SIP Call-ID b@h"));
  // Clearing a free slot does nothing.
  log.reset();
  b.clear();
  EXPECT_EQ(log.count(), 0u);
  EXPECT_EQ(up_kinds(), std::vector<int32_t>{25});
}

TEST_F(port_setup, EraseHangsUpListenersAndFreesDestinations) {
  call_port& leg = new_leg("watched@h");
  call_port& fork = new_leg("watched@h");
  std::vector<call_port*> listeners{&new_leg("l1@h"), &new_leg("l2@h"), &new_leg("l3@h")};
  for (call_port* l : listeners) {
    leg.listeners.insert(l->port_index);
    l->add_source(leg.port_index, 1);
  }
  call_port& peer = new_leg("peer@h");
  leg.rtp_destinations.insert(peer.port_index);
  peer.add_source(leg.port_index, 0);
  peer.rtp_destinations.insert(leg.port_index);
  const int32_t index = leg.port_index;
  const str tag = leg.local_party.tag();
  posted_up.clear();
  call_port::erase_call_port(index);
  EXPECT_TRUE(leg.is_free());
  for (call_port* l : listeners) {
    EXPECT_TRUE(l->hangup_sent);
    EXPECT_EQ(text(l->end_reason), "bye");
    EXPECT_EQ(l->senders[0].source_port, -1);
    EXPECT_TRUE(log.has("Port " + std::to_string(l->port_index) + ": Monitored call ended"));
  }
  EXPECT_TRUE(peer.rtp_destinations.empty());
  EXPECT_EQ(peer.senders[0].source_port, -1);
  // Only its own entry of the shared Call-ID goes.
  EXPECT_EQ(callid_ports.count(str("watched@h")), 1u);
  EXPECT_EQ(callid_ports.find(str("watched@h"))->second, fork.port_index);
  EXPECT_EQ(up_kinds(), (std::vector<int32_t>{25, 16}));
  // Out of range: ignored.
  posted_up.clear();
  call_port::erase_call_port(-1);
  call_port::erase_call_port(1024);
  call_port::cleanup_hangup(4000);
  EXPECT_TRUE(posted_up.empty());
}

// Clearing takes the leg's own pending SIP packets out of the table, with
// their timers; another leg's packets under the same Call-ID stay.
TEST_F(port_setup, ClearDropsOnlyItsOwnPendingPackets) {
  call_port& leg = new_leg("pend@h");
  call_port& fork = new_leg("pend@h");
  pending_packet_ref mine(new pending_packet);
  mine.get()->message.port = leg.port_index;
  mine.get()->retransmit_timer.callback(sip_timer_queue, 1000000000, callback_argument());
  pending_packet_ref other(new pending_packet);
  other.get()->message.port = fork.port_index;
  link_pending_packet(str("pend@h"), mine);
  link_pending_packet(str("pend@h"), other);
  leg.clear();
  ASSERT_EQ(pending_packets.count(str("pend@h")), 1u);
  EXPECT_EQ(pending_packets.find(str("pend@h"))->second.get(), other.get());
  EXPECT_FALSE(mine.get()->retransmit_timer.is_armed());
  pending_packets.clear();
}

}  // namespace
