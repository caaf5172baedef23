// The port table: round-robin allocation, the Call-ID map, the lookup of a
// leg by Call-ID and tags, and the state copy between legs.
#include "tests/server/call_port/port_fixture.h"

#include "server/transport/known_callids.h"

namespace {

using port_table = port_fixture;

TEST_F(port_table, FreshRecordHoldsItsInitialValues) {
  call_port p;
  EXPECT_TRUE(p.is_free());
  EXPECT_EQ(p.rtp_port, 0);
  EXPECT_EQ(p.tx_codec, -1);
  EXPECT_EQ(p.rx_ext_seq, 32768);
  EXPECT_EQ(p.rx_codec, -1);
  EXPECT_EQ(p.codec_limit, 256);
  EXPECT_EQ(p.crypto_tag, 1);
  EXPECT_TRUE(p.xr_loss_rle && p.xr_dup_rle && p.xr_rcpt_times && p.xr_rcvr_rtt && p.xr_stat_summary &&
              p.xr_voip_metrics && p.xr_enabled);
  for (const sender_queue& q : p.senders) {
    EXPECT_EQ(q.source_port, -1);
    EXPECT_EQ(q.kind, -1);
    EXPECT_TRUE(q.audio_mode);
  }
}

// A record destroyed while in a conference leaves the room; the room goes
// with its last member.
TEST_F(port_table, DestroyedRecordLeavesItsRoom) {
  auto* a = new call_port;
  auto* b = new call_port;
  a->port_index = 5;
  b->port_index = 6;
  a->set_conference(77);
  b->set_conference(77);
  delete a;
  EXPECT_EQ(participant_ports(77), std::set<int32_t>{6});
  delete b;
  EXPECT_EQ(conference_mixers.count(77), 0u);
}

TEST_F(port_table, AllocationIsRoundRobinAndEntersTheDialogKey) {
  EXPECT_EQ(allocate_call_port(str("a@h"), str("ta")), 0);
  EXPECT_EQ(allocate_call_port(str("b@h"), str("tb")), 1);
  EXPECT_EQ(call_port_at(1)->port_index, 1);
  EXPECT_EQ(call_port_map_size(), 2);
  EXPECT_EQ(known_callids.count(str("a@h ta")), 1u);
  EXPECT_TRUE(log.has("Port 1: Allocating port for SIP Call-ID b@h"));
  // Slot 0 freed while the cursor stands at 2: taken again only after the wrap.
  call_port::erase_call_port(0);
  EXPECT_TRUE(call_port_at(0)->is_free());
  EXPECT_EQ(callid_ports.size(), 1u);
  next_port_slot = 1022;
  EXPECT_EQ(allocate_call_port(str("c@h"), str()), 1022);
  EXPECT_EQ(allocate_call_port(str("d@h"), str()), 1023);
  EXPECT_EQ(allocate_call_port(str("e@h"), str()), 0);
  EXPECT_EQ(allocate_call_port(str("f@h"), str()), 2);
}

TEST_F(port_table, FreedSlotStillListedIsSkipped) {
  EXPECT_EQ(allocate_call_port(str("a@h"), str()), 0);
  call_port_at(0)->clear();  // free, but its Call-ID entry stays
  next_port_slot = 0;
  EXPECT_EQ(allocate_call_port(str("b@h"), str()), 1);
  EXPECT_TRUE(log.has("Port 0: Slot seems to be empty, but Call-ID a@h ist still listed (1 ports active)"));
}

TEST_F(port_table, FullTableGivesMinusOne) {
  for (int32_t i = 0; i < call_port_count; ++i) callid_ports.emplace(str::str_int(i), i);
  EXPECT_EQ(allocate_call_port(str("one-more"), str()), -1);
  callid_ports.clear();
  for (int32_t i = 0; i < call_port_count; ++i) call_port_at(i)->port_index = i;  // in use, unlisted
  EXPECT_EQ(allocate_call_port(str("one-more"), str()), -1);
}

TEST_F(port_table, FindPortByTags) {
  const int32_t a = allocate_call_port(str("fork@h"), str());
  call_port_at(a)->local_party.set(str("<sip:a@h>;tag=L"));
  // One leg: found without tags unless exact.
  EXPECT_EQ(find_port(str("fork@h"), str(), str(), false), a);
  EXPECT_EQ(find_port(str("fork@h"), str(), str(), true), -1);
  EXPECT_EQ(find_port(str("none@h"), str(), str(), false), -1);
  // The remote tag of the first matching message is filled in, never a copy
  // of the other party's tag.
  EXPECT_EQ(find_port(str("fork@h"), str("L"), str("L"), true), a);
  EXPECT_TRUE(call_port_at(a)->remote_party.tag().empty());
  EXPECT_EQ(find_port(str("fork@h"), str("L"), str("R1"), true), a);
  EXPECT_EQ(text(call_port_at(a)->remote_party.tag()), "R1");
  // Two legs of one Call-ID: no tag match gives -1 even without exact.
  const int32_t b = allocate_call_port(str("fork@h"), str());
  call_port_at(b)->local_party.set(str("<sip:a@h>;tag=L2"));
  EXPECT_EQ(find_port(str("fork@h"), str(), str("R9"), false), -1);
  EXPECT_EQ(find_port(str("fork@h"), str("L2"), str(), false), b);
  EXPECT_EQ(find_port(str("fork@h"), str(), str("R1"), false), a);
}

TEST_F(port_table, CopyStateTakesThePlayAndTheConference) {
  call_port& source = new_leg("ivr@h");
  call_port& target = new_leg("moved@h");
  call_port& peer = new_leg("peer@h");
  source.play_spec = str("menu.wav");
  source.play_loop = true;
  source.moh_spec = str("moh");
  source.moh_gain = 65536;
  source.set_conference(12);
  target.rtp_destinations.insert(peer.port_index);
  peer.add_source(target.port_index, 0);
  target.copy_state(source.port_index);
  EXPECT_EQ(text(target.play_spec), "menu.wav");
  EXPECT_TRUE(target.play_loop);
  EXPECT_EQ(text(target.moh_spec), "moh");
  EXPECT_EQ(target.moh_gain, 65536);
  EXPECT_EQ(target.conference_id, 12);
  EXPECT_EQ(participant_ports(12), (std::set<int32_t>{source.port_index, target.port_index}));
  EXPECT_TRUE(target.rtp_destinations.empty());
  EXPECT_EQ(peer.senders[0].source_port, -1);
  EXPECT_TRUE(log.has("Port " + std::to_string(target.port_index) + ": Copy state from " +
                      std::to_string(source.port_index)));
}

TEST_F(port_table, SetTxCodecReportsTheRtpmapName) {
  call_port& leg = new_leg("codec@h");
  posted_up.clear();
  leg.set_tx_codec(3);  // PCMA
  EXPECT_EQ(leg.tx_codec, 3);
  ASSERT_EQ(posted_up.size(), 1u);
  auto [kind, payload] = soap_outer(posted_up[0]);
  EXPECT_EQ(kind, 50);
  EXPECT_EQ(payload_fields(payload),
            (soap_field_list{{19, std::to_string(leg.port_index)}, {27, "PCMA/8000"}}));
}

}  // namespace
