// RTP destinations and listeners keep the other legs' sender queues in
// step; the pass-through mode follows what the leg must produce itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "bus/post_configuration.h"
#include "bus/setting_names.h"
#include "bus/setting_numbers.h"
#include "bus/soap_message.h"
#include "server/core/server_settings.h"
#include "tests/server/media/media_port_fixture.h"
#include "tests/support/log_capture.h"

namespace media_port_test {
namespace {

void put_setting(int index, const char* value) {
  str message = build_setting(str(setting_names[index]), str(value));
  int32_t kind = 0;
  str payload;
  soap_next_tlv(message, kind, payload);
  soap_setting(payload);
}

int32_t slots_fed_by(const call_port& leg, int32_t source, int32_t kind) {
  int32_t n = 0;
  for (const sender_queue& q : leg.senders) n += q.source_port == source && q.kind == kind;
  return n;
}

class pt_mode : public media_port_fixture {
 protected:
  void TearDown() override {
    put_setting(reg_allow_pass_through, "");
    media_port_fixture::TearDown();
  }
  udp_socket phones[4];
};

TEST_F(pt_mode, DestinationsOutsideTheTableChangeNothing) {
  log_capture log(9);
  call_port& a = make_leg(40, phones[0]);
  call_port& b = make_leg(41, phones[1]);
  a.set_rtp_dest({41});
  a.set_rtp_dest({5, 1024});
  EXPECT_EQ(a.rtp_destinations, (std::set<int32_t>{41}));
  EXPECT_EQ(slots_fed_by(b, 40, 0), 1);
  const auto texts = log.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Attempt to send to port 1024 failed"), texts.end());
  a.set_rtp_dest({41});  // the same set again
  EXPECT_EQ(slots_fed_by(b, 40, 0), 1);
  a.set_rtp_dest({});
  EXPECT_EQ(slots_fed_by(b, 40, 0), 0);
}

TEST_F(pt_mode, FullSenderSlotsStillEnterTheSet) {
  call_port& a = make_leg(40, phones[0]);
  call_port& b = make_leg(41, phones[1]);
  call_port& c = make_leg(42, phones[2]);
  call_port& d = make_leg(43, phones[3]);
  b.add_rtp_destination(40);
  c.add_rtp_destination(40);
  d.add_rtp_destination(40);
  EXPECT_EQ(slots_fed_by(a, 41, 0) + slots_fed_by(a, 42, 0) + slots_fed_by(a, 43, 0), 2);
  EXPECT_EQ(d.rtp_destinations.count(40), 1u);
  EXPECT_EQ(slots_fed_by(a, 43, 0), 0);  // d's media does not reach a
  b.remove_rtp_destination(40);
  EXPECT_EQ(slots_fed_by(a, 41, 0), 0);
}

TEST_F(pt_mode, ListenerForcesMediaAwareModeAndBack) {
  call_port& a = make_leg(40, phones[0]);
  call_port& b = make_leg(41, phones[1]);
  call_port& spy = make_leg(42, phones[2]);
  a.set_rtp_dest({41});
  b.set_rtp_dest({40});
  a.determine_pt_mode();
  EXPECT_EQ(a.send_paused, 1);
  EXPECT_FALSE(a.sending);
  a.add_listener(42);
  EXPECT_EQ(a.send_paused, 0);
  EXPECT_TRUE(a.sending);
  EXPECT_EQ(slots_fed_by(spy, 40, 1), 1);
  a.remove_listener(42);
  EXPECT_EQ(a.send_paused, 1);
  EXPECT_EQ(slots_fed_by(spy, 40, 1), 0);
  // Music on hold likewise; its end brings pass-through back.
  a.set_mohfile(str("moh.wav"), str());
  EXPECT_EQ(a.send_paused, 0);
  a.set_mohfile(str(), str());
  EXPECT_EQ(a.send_paused, 1);
}

TEST_F(pt_mode, PassThroughSwitchedOffKeepsTheModeChosenBefore) {
  call_port& a = make_leg(40, phones[0]);
  call_port& b = make_leg(41, phones[1]);
  a.set_rtp_dest({41});
  b.set_rtp_dest({40});
  a.determine_pt_mode();
  ASSERT_EQ(a.send_paused, 1);
  put_setting(reg_allow_pass_through, "false");
  a.set_playfile(str("hello.wav"), false);
  EXPECT_EQ(a.send_paused, 1);
  put_setting(reg_allow_pass_through, "");
  a.determine_pt_mode();
  EXPECT_EQ(a.send_paused, 0);
  a.set_playfile(str("hello.wav"), false);  // the same play: not restarted
  EXPECT_TRUE(a.play_spec == str("hello.wav"));
}

}  // namespace
}  // namespace media_port_test
