#include "server/core/call_leg_policy.h"

#include <gtest/gtest.h>

#include "tests/support/log_levels.h"

#include "bus/post_in_dialog.h"
#include "bus/soap_message.h"
#include "server/call_port/incoming_requests.h"
#include "tests/server/core/dialog_fixture.h"

namespace {

class CallLegPolicy : public DialogFixture {
 protected:
  // The replays are seen as leg actions, without processing them.
  void SetUp() override {
    DialogFixture::SetUp();
    process_port_request_observer = [](call_port& leg, sip_message& request, bool replay) {
      if (call_port_action_observer)
        call_port_action_observer(leg.port_index, str(replay ? "replay " : "request ") + request.text);
    };
  }
  void TearDown() override {
    process_port_request_observer = nullptr;
    DialogFixture::TearDown();
  }
  static call_port& waiting_leg(int32_t i) {
    call_port& p = leg(i, false);
    p.trunk_id = str("12");
    p.auth_held_requests = {sip_message(str("INVITE sip:1@x SIP/2.0")), sip_message(str("INFO sip:1@x SIP/2.0"))};
    return p;
  }
};

TEST_F(CallLegPolicy, AcceptedLegStoresThePolicyAndReplaysItsRequestsInOrder) {
  call_port& p = waiting_leg(4);
  callid_ports.emplace(str("in-4@phone"), 4);
  kadmel_dispatch(build_call_leg_policy(true, true, 7, 3600, str("in-4@phone"), str("10.0.0.0/8"),
                                        str("x.com"), {{str("40"), str("secret")}}));
  EXPECT_TRUE(p.call_admitted);
  EXPECT_EQ(raw_text(p.auth_networks), "10.0.0.0/8");
  EXPECT_EQ(raw_text(p.auth_realm), "x.com");
  ASSERT_EQ(p.auth_credentials.size(), 1u);
  EXPECT_EQ(raw_text(p.auth_credentials[0].second), "secret");
  EXPECT_FALSE(p.challenge_cancel || p.challenge_bye || p.challenge_answered);
  EXPECT_EQ(raw_text(p.trunk_id), "12");
  EXPECT_EQ(p.domain_id, 7);
  EXPECT_NEAR(p.abs_timer.seconds_left(), 3600, 1);
  EXPECT_TRUE(p.auth_held_requests.empty());
  EXPECT_EQ(actions_of(4), (std::vector<std::string>{"replay INVITE sip:1@x SIP/2.0", "replay INFO sip:1@x SIP/2.0"}));
  // Each went to the leg's capture first, in order.
  ASSERT_EQ(p.pcap_pending.size(), 2u);
  EXPECT_EQ(raw_text(p.pcap_pending.packets[0].packet), "INVITE sip:1@x SIP/2.0");
  EXPECT_EQ(raw_text(p.pcap_pending.packets[1].packet), "INFO sip:1@x SIP/2.0");
}

TEST_F(CallLegPolicy, WithoutFromTrunkTheLegLeavesItsTrunk) {
  call_port& p = waiting_leg(4);
  kadmel_dispatch(soap_tlv(64, soap_tlv(19, str("4")) + soap_tlv(55, str("true")) + soap_tlv(106, str("x.com")) +
                                   soap_tlv(21, str("True")) + soap_tlv(23, str("true"))));
  EXPECT_TRUE(p.trunk_id.empty());
  EXPECT_TRUE(p.challenge_cancel);
  EXPECT_FALSE(p.challenge_bye);
  EXPECT_TRUE(p.challenge_answered);
  EXPECT_FALSE(p.abs_timer.is_armed());
}

// A refusal must never let a held INVITE through, also not one the intake
// already marked as authenticated: the leg answers 403 and is released.
TEST_F(CallLegPolicy, RefusedLegIsAnswered403AndReleased) {
  struct Case {
    const char* name;
    str message;
  } cases[] = {
      {"accept false", build_call_leg_policy(false, true, 7, 3600, str("4"), str(), str(), {})},
      {"accept false with a full policy",
       soap_tlv(64, soap_tlv(19, str("4")) + soap_tlv(55, str("false")) + soap_tlv(106, str("x.com")) +
                        soap_tlv(153, str("u")) + soap_tlv(95, str("p")) + soap_tlv(146, str("true")))},
      {"accept missing", soap_tlv(64, soap_tlv(19, str("4")) + soap_tlv(106, str("x.com")))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    records().leg_actions.clear();
    callid_ports.emplace(str("in-4@phone"), 4);
    waiting_leg(4);
    log_levels media({log_cat_media}, 9);
    log.reset();
    kadmel_dispatch(c.message);
    // Refused with 403 through its hang-up, then erased: the control side
    // is told the leg is gone.
    EXPECT_TRUE(logged("Port 4: Send hangup with reason bye", log_cat_media, 8));
    ASSERT_FALSE(records().up.empty());
    EXPECT_EQ(soap_parse(records().up.back()).kind, 16);
    EXPECT_EQ(call_port_at(4)->port_index, -1);
    EXPECT_TRUE(call_port_at(4)->auth_held_requests.empty());
    EXPECT_EQ(lookup_index(str("in-4@phone")), -1);
  }
}

TEST_F(CallLegPolicy, UnknownLegChangesNothing) {
  call_port& p = waiting_leg(4);
  kadmel_dispatch(build_call_leg_policy(false, false, 0, 0, str("5"), str(), str(), {}));
  kadmel_dispatch(build_call_leg_policy(true, false, 0, 0, str("nobody"), str(), str(), {}));
  EXPECT_TRUE(records().leg_actions.empty());
  EXPECT_EQ(p.auth_held_requests.size(), 2u);
}

}  // namespace
