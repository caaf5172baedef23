// A leg's codec lists (preferences from the control side's text, the
// available list from its peer and the bridged leg), the re-INVITE of a
// bridged pair, INFO and NOTIFY requests and the caller-identity update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "server/call_port/call_port.h"
#include "server/call_port/identity_update.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/trunks/trunk.h"
#include "tests/server/call_port/leg_fixture.h"
#include "tests/server/call_port/leg_messages.h"
#include "tests/server/server_standins.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/test_util.h"

namespace {

using server_test::settings;

std::string names(const std::list<int32_t>& codecs) {
  std::string out;
  for (int32_t c : codecs) out += (out.empty() ? "" : " ") + to_std(codec_rtpmap_name(c));
  return out;
}

int32_t id(const char* name) { return codec_id_of_name(str(name)); }

class CodecLists : public leg_fixture {
 protected:
  void SetUp() override {
    leg_fixture::SetUp();
    leg_messages::start();
    for (int32_t i : {1, 2}) {
      call_port* p = call_port_at(i);
      p->port_index = i;
      p->oa_state = 0;
      p->payload_map.clear();
      p->trunk_id.clear();
      p->connected_port = -1;
      p->rtp_destinations.clear();
      p->update_supported = true;
      p->local_sdp = sdp();
      // In-dialog requests go to the peer's target of the dialog.
      p->dialog_records.clear();
      p->dialog_records[p->remote_party.tag()].targets = {name_addr(str("<sip:peer@192.0.2.60>"))};
    }
    a = call_port_at(1);
    b = call_port_at(2);
  }
  void TearDown() override {
    leg_messages::stop();
    trunk_table.clear();
    leg_fixture::TearDown();
  }
  // Both legs share PCMU, so a re-offer has a codec to send; each has its
  // own Call-ID to tell their messages apart.
  void share_a_codec() {
    for (call_port* p : {a, b}) {
      p->call_id = str::format("c%d", fmt_int(p->port_index));
      p->codec_preferences = {id("PCMU/8000")};
      p->payload_map.set(0, id("PCMU/8000"));
    }
  }
  bool logged(const std::string& text) {
    for (const std::string& t : capture.texts())
      if (t == text) return true;
    return false;
  }
  call_port* a = nullptr;
  call_port* b = nullptr;
  log_capture capture{9};
  log_levels levels{{log_cat_media, log_cat_sip}, 9};
};

TEST_F(CodecLists, PreferencesFromTheControlSide) {
  struct row {
    const char* text;
    int32_t limit;
    const char* expected;
  } rows[] = {
      {"PCMU PCMA G722", 2, "PCMU/8000 PCMA/8000 telephone-event/8000"},
      {"0 8", 256, "PCMU/8000 PCMA/8000 telephone-event/8000"},
      {"alaw ulaw alaw", -1, "PCMA/8000 PCMU/8000 PCMA/8000 telephone-event/8000"},
      {"g729a nonsense 12345 OPUS", 256, "G729/8000 opus/48000 telephone-event/8000"},
      {"nonsense", 256, "telephone-event/8000"},
      {"PCMU", 0, "telephone-event/8000"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    a->set_codecs(str(r.text), true, str("auto"), r.limit);
    EXPECT_EQ(names(a->codec_preferences), r.expected);
    EXPECT_TRUE(a->codec_lock);
    EXPECT_EQ(a->codec_limit, r.limit);
    EXPECT_EQ(to_std(a->inband_dtmf_mode), "auto");
  }
  load_codec_preference();
  a->set_codecs(str(), false, str(), 256);
  EXPECT_EQ(a->codec_preferences,
            std::list<int32_t>(default_payload_map.preference.begin(), default_payload_map.preference.end()));
  EXPECT_EQ(a->codec_preferences.back(), codec_id_telephone_event);
}

TEST_F(CodecLists, AvailableCodecsFollowPeerAndBridge) {
  a->set_codecs(str("PCMU PCMA"), false, str(), 256);
  // No description of the peer yet: every preference, telephone-event last.
  a->update_available_codecs();
  EXPECT_EQ(names(a->available_codecs), "PCMU/8000 PCMA/8000 telephone-event/8000");
  // The peer offered PCMA and telephone-event; the bridged leg's peer shows PCMU and PCMA.
  a->oa_state = 1;
  a->payload_map.set(8, id("PCMA/8000"));
  a->payload_map.set(101, codec_id_telephone_event);
  b->oa_state = 2;
  b->payload_map.set(0, id("PCMU/8000"));
  b->payload_map.set(8, id("PCMA/8000"));
  a->connected_port = 2;
  a->update_available_codecs();
  EXPECT_EQ(names(a->available_codecs), "PCMA/8000 telephone-event/8000");
  EXPECT_TRUE(logged("Port 1: Connected device does not support codec PCMU/8000"));
  // Telephone-event never stands alone.
  a->payload_map.clear();
  a->payload_map.set(101, codec_id_telephone_event);
  a->update_available_codecs();
  EXPECT_TRUE(a->available_codecs.empty());
  EXPECT_TRUE(logged("Port 1: Update codecs preference size 3, available codecs list is empty"));
}

TEST_F(CodecLists, ReinviteTarget) {
  a->state_code = 200;
  b->state_code = 200;
  a->rtp_destinations = {2};
  b->rtp_destinations = {1};
  EXPECT_TRUE(a->reinvite_ready());
  b->state_code = 180;
  EXPECT_FALSE(a->reinvite_ready());
  b->state_code = 200;
  share_a_codec();

  struct row {
    const char* name;
    const char* a_trunk;
    const char* b_trunk;
    int32_t a_state;
    int32_t b_state;
    const char* setting;
    const char* expected;  // the leg that re-invites, or a log line
  } rows[] = {
      {"this leg answered", "", "", 5, 2, "", "UPDATE c2"},
      {"other leg answered", "", "", 2, 5, "", "UPDATE c1"},
      {"no answer anywhere", "", "", 2, 2, "", "Cannot perform Re-INVITE"},
      {"other on a trunk", "", "t", 2, 2, "", "UPDATE c1"},
      {"this on a trunk", "t", "", 2, 2, "", "UPDATE c2"},
      {"both on trunks", "t", "u", 2, 2, "false", "Cannot perform Re-INVITE"},
      {"both on trunks allowed", "t", "u", 2, 2, "true", "UPDATE c1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    leg_messages::sent.clear();
    capture.reset();
    a->trunk_id = str(r.a_trunk);
    b->trunk_id = str(r.b_trunk);
    a->oa_state = r.a_state;
    b->oa_state = r.b_state;
    settings[reg_trunk_reinvite] = str(r.setting);
    a->perform_reinvite();
    if (std::string(r.expected).find("UPDATE") != std::string::npos) {
      EXPECT_EQ(leg_messages::summary(), std::vector<std::string>{r.expected});
      EXPECT_TRUE(logged("Performing Re-INVITE"));
    } else {
      EXPECT_TRUE(leg_messages::sent.empty());
      EXPECT_TRUE(logged(r.expected));
    }
  }
  // The target's own offer is open and its peer has no UPDATE.
  a->trunk_id.clear();
  b->trunk_id.clear();
  a->oa_state = 5;
  b->oa_state = 3;
  b->update_supported = false;
  leg_messages::sent.clear();
  a->perform_reinvite();
  EXPECT_TRUE(leg_messages::sent.empty());
  EXPECT_TRUE(logged("Cannot send Re-INVITE (offer has already been sent and UA does not support UPDATE)"));
  a->rtp_destinations.clear();
  a->perform_reinvite();
  EXPECT_TRUE(logged("Re-INVITE is not possible because there is no other side"));
}

TEST_F(CodecLists, ReinviteRaisesTheVersionWithCarry) {
  a->state_code = 200;
  b->state_code = 200;
  a->rtp_destinations = {2};
  a->oa_state = 5;
  b->oa_state = 2;
  b->update_supported = false;
  share_a_codec();
  b->local_sdp.session_version = str("99999999999999999999");
  a->perform_reinvite();
  EXPECT_EQ(to_std(b->local_sdp.session_version), "100000000000000000000");
  // No UPDATE at the peer: a re-INVITE carrying the raised version.
  EXPECT_EQ(leg_messages::summary(), std::vector<std::string>{"INVITE c2"});
  ASSERT_EQ(leg_messages::sent.size(), 1u);
  ASSERT_TRUE(leg_messages::has_description(leg_messages::sent[0]));
  EXPECT_EQ(to_std(leg_messages::sent[0].bodies[0].sdps[0].session_version), "100000000000000000000");
}

}  // namespace
