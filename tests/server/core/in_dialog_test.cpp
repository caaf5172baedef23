#include "server/core/in_dialog.h"

#include <gtest/gtest.h>

#include "bus/post_dialog_state.h"
#include "bus/post_in_dialog.h"
#include "bus/soap_message.h"
#include "foundation/log.h"
#include "server/core/call_leg_policy.h"
#include "server/core/registration_requests.h"
#include "server/sip/sip_message.h"
#include "tests/server/call_port/leg_messages.h"
#include "tests/server/core/dialog_fixture.h"

namespace {

using InDialog = DialogFixture;

// A REFER the leg received, waiting for the control side's answer.
sip_message refer_received(int cseq) {
  std::string text = "REFER sip:6@pbx SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKr\r\n"
                     "From: <sip:peer@10.0.0.1>;tag=p\r\nTo: <sip:6@pbx>;tag=l\r\nCall-ID: leg-6@host\r\n"
                     "CSeq: " + std::to_string(cseq) + " REFER\r\nRefer-To: <sip:30@x>\r\nContent-Length: 0\r\n\r\n";
  return sip_message(str(text.c_str()));
}

// Each kind travels from its sender through the dispatcher to the leg,
// named once by its Call-ID and once by its port index.
TEST_F(InDialog, EachLegRequestReachesTheNamedLeg) {
  struct Case {
    const char* name;
    str (*build)(const str& call_id);
    const char* action;
  } cases[] = {
      // The leg has not rung yet: the identity is kept without a request.
      {"caller identity", [](const str& id) { return build_dialog_cid_set(id, str("<sip:20@x>")); }, ""},
      {"refer", [](const str& id) { return build_send_refer(id, str("<sip:30@x>")); }, "request REFER <sip:30@x>"},
      {"refer response", [](const str& id) { return build_refer_response(id, 12, 202, str("Accepted")); },
       "answer 202 12 REFER Accepted"},
      {"refer notify", [](const str& id) { return build_refer_notify(id, str("SIP/2.0 180 Ringing")); },
       "request NOTIFY"},
      {"info", [](const str& id) { return build_send_info(id, str("application/json"), str("{}")); },
       "request INFO"},
      {"aoc", [](const str& id) { return build_send_aoc(id, str("<aoc/>")); }, "request INFO"},
      {"notify talk", [](const str& id) { return build_send_notify_talk(id, str("talk")); }, "request NOTIFY"},
  };
  for (const Case& c : cases) {
    for (const char* name : {"leg-6@host", "6"}) {
      SCOPED_TRACE(std::string(c.name) + " via " + name);
      leg(6).received_request = refer_received(12);  // what a refer response answers
      callid_ports.emplace(str("leg-6@host"), 6);
      records().leg_actions.clear();
      EXPECT_FALSE(kadmel_dispatch(c.build(str(name))));
      if (*c.action)
        EXPECT_EQ(actions_of(6), std::vector<std::string>{c.action});
      else
        EXPECT_TRUE(actions_of(6).empty());
    }
  }
}

TEST_F(InDialog, MissingLegIsLoggedWhereItMatters) {
  struct Case {
    const char* name;
    str message;
    const char* line;  // nullptr: dropped without a word
    int category;
    int level;
  } cases[] = {
      {"refer response", build_refer_response(str("nobody"), 3, 202, str("Accepted")),
       "ReferResponse: Can't find Call-ID nobody", log_cat_soap, 7},
      {"refer notify", build_refer_notify(str("nobody"), str("f")), "ReferResponse: Can't find Call-ID nobody",
       log_cat_soap, 7},
      {"notify talk", build_send_notify_talk(str("nobody"), str("hold")), "Notify talk: Did not find call-id nobody",
       log_cat_general, 8},
      {"notify", build_send_notify(str("nobody"), str("check-sync"), str(), str()), "Did not find call-id nobody",
       log_cat_general, 8},
      {"info", build_send_info(str("nobody"), str("a/b"), str("x")), nullptr, 0, 0},
      {"cid", build_dialog_cid_set(str("nobody"), str("x")), nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.reset();
    kadmel_dispatch(c.message);
    if (c.line) {
      EXPECT_TRUE(logged(c.line, c.category, c.level));
    }
    EXPECT_TRUE(records().leg_actions.empty());
    EXPECT_TRUE(records().registrar_sent.empty());
  }
}

TEST_F(InDialog, ReferResponseWithoutAValidCodeSendsNothing) {
  leg(6).received_request = refer_received(4);
  const char* codes[] = {nullptr, "", "abc", "0", "99", "700", "2020", "-200"};
  for (const char* code : codes) {
    SCOPED_TRACE(code ? code : "(absent)");
    log.reset();
    str fields = soap_tlv(19, str("6")) + soap_tlv(36, str("4")) + soap_tlv(51, str("Accepted"));
    if (code) fields += soap_tlv(26, str(code));
    kadmel_dispatch(soap_tlv(39, fields));
    EXPECT_TRUE(records().leg_actions.empty());
    EXPECT_TRUE(logged("ReferResponse: no valid response code (call-id=6)", log_cat_soap, 3));
  }
  kadmel_dispatch(soap_tlv(39, soap_tlv(19, str("6")) + soap_tlv(26, str("603")) + soap_tlv(36, str("4"))));
  EXPECT_EQ(actions_of(6), std::vector<std::string>{"answer 603 4 REFER "});
}

TEST_F(InDialog, ReinviteOnlyWithExactlyOneAnsweredPeer) {
  struct Case {
    const char* name;
    int32_t own_code;
    std::vector<int32_t> connected;
    int32_t peer_code;
    bool reinvite;
  } cases[] = {
      {"answered, one answered peer", 200, {8}, 200, true},
      {"answered, peer ringing", 200, {8}, 180, false},
      {"ringing", 180, {8}, 200, false},
      {"no peer", 200, {}, 200, false},
      {"two peers", 200, {8, 9}, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    records().leg_actions.clear();
    call_port& p = leg(6);
    p.state_code = c.own_code;
    p.rtp_destinations = std::set<int32_t>(c.connected.begin(), c.connected.end());
    p.oa_state = 5;  // this leg answered its peer's offer: the other leg re-invites
    call_port& peer = leg(8);
    peer.state_code = c.peer_code;
    peer.oa_state = 2;
    peer.call_id = str("c8");
    peer.codec_preferences = {codec_id_of_name(str("PCMU/8000"))};  // a codec both sides know
    peer.payload_map.set(0, codec_id_of_name(str("PCMU/8000")));
    leg(9).state_code = c.peer_code;
    leg_messages::start();
    kadmel_dispatch(build_send_reinvite(str("6"), str("\"Bob\" <sip:20@x>")));
    const std::vector<std::string> sent = leg_messages::summary();
    leg_messages::stop();
    EXPECT_EQ(raw_text(p.response_pai), "\"Bob\" <sip:20@x>");
    // The identity is stored without a request of leg 6's own; the peer
    // re-invites with the new description.
    if (c.reinvite)
      EXPECT_EQ(sent, std::vector<std::string>{"INVITE c8"});
    else
      EXPECT_TRUE(sent.empty());
  }
  call_port& p = leg(6);
  p.response_pai = str("kept");
  kadmel_dispatch(build_send_reinvite(str("6"), str()));
  EXPECT_EQ(raw_text(p.response_pai), "kept");
}

TEST_F(InDialog, ReferToAKnownRegistrationLeavesTheDialogue) {
  leg(6);
  registration("reg-1@phone");
  kadmel_dispatch(build_send_refer_to_registration(str("6"), str("sip:ignored"), str("<sip:40@x.com>"),
                                                   str("<sip:50@x.com>"), str("sip:ignored"), str("reg-1@phone")));
  EXPECT_TRUE(actions_of(6).empty());
  ASSERT_EQ(registrar_targets(), std::vector<std::string>{"reg-1"});
  sip_message& refer = records().registrar_sent[0];
  EXPECT_EQ(raw_text(refer.method), "REFER");
  EXPECT_EQ(raw_text(refer.call_id), "6");
  EXPECT_EQ(raw_text(refer.from.get_uri().to_string()), "sip:40@x.com");
  EXPECT_EQ(raw_text(refer.to.get_uri().to_string()), "sip:40@x.com");
  EXPECT_EQ(raw_text(refer.get_header(str("Refer-To"), str("r"))), "<sip:50@x.com>");
  ASSERT_EQ(refer.contact.size(), 1u);
  std::string contact = raw_text(refer.contact[0].to_string());
  for (const char* placeholder : {"{x-pre-adr}", "{x-pre-port}", "transport={x-pre-trans}"})
    EXPECT_NE(contact.find(placeholder), std::string::npos) << contact;
}

TEST_F(InDialog, ReferToAnUnknownRegistrationFallsBackToTheDialogue) {
  leg(6);
  for (const char* registration : {"unknown@phone", ""}) {
    SCOPED_TRACE(registration);
    records().leg_actions.clear();
    kadmel_dispatch(build_send_refer_to_registration(str("6"), str("t"), str("<sip:40@x>"), str("<sip:50@x>"),
                                                     str("p"), str(registration)));
    EXPECT_EQ(actions_of(6), std::vector<std::string>{"request REFER <sip:50@x>"});
  }
  EXPECT_TRUE(records().registrar_sent.empty());
}

TEST_F(InDialog, CredentialsAndCodecsReplaceTheLegs) {
  call_port& p = leg(6);
  p.auth_credentials = {{str("old"), str("old")}};
  kadmel_dispatch(build_set_dialog_credentials(str("6"), {{str("a"), str("1")}, {str("b"), str("2")}}));
  ASSERT_EQ(p.auth_credentials.size(), 2u);
  EXPECT_EQ(raw_text(p.auth_credentials[1].first), "b");
  EXPECT_EQ(raw_text(p.auth_credentials[1].second), "2");
  // Three names and two passwords pair up to the shorter list.
  kadmel_dispatch(soap_tlv(37, soap_tlv(19, str("6")) + soap_tlv(153, str("x")) + soap_tlv(95, str("1")) +
                                   soap_tlv(153, str("y")) + soap_tlv(153, str("z")) + soap_tlv(95, str("2"))));
  ASSERT_EQ(p.auth_credentials.size(), 2u);
  EXPECT_EQ(raw_text(p.auth_credentials[1].first), "y");
  kadmel_dispatch(build_set_dialog_credentials(str("6"), {}));
  EXPECT_TRUE(p.auth_credentials.empty());

  kadmel_dispatch(build_set_codecs(str("6"), str("pcma g729"), true, 2, str("info")));
  EXPECT_EQ(p.codec_preferences,
            (std::list<int32_t>{codec_id_of_short_name(str("pcma")), codec_id_of_short_name(str("g729")),
                                codec_id_telephone_event}));
  EXPECT_TRUE(p.codec_lock);
  EXPECT_EQ(p.codec_limit, 2);
  EXPECT_EQ(raw_text(p.inband_dtmf_mode), "info");
  kadmel_dispatch(soap_tlv(63, soap_tlv(19, str("6")) + soap_tlv(28, str("TRUE"))));
  EXPECT_EQ(p.codec_limit, 256);
  EXPECT_TRUE(p.codec_lock);
  EXPECT_EQ(p.codec_preferences,
            std::list<int32_t>(default_payload_map.preference.begin(), default_payload_map.preference.end()));
}

TEST_F(InDialog, MoveIvrNeedsTwoLegsInUse) {
  call_port& from = leg(3);
  from.play_spec = str("menu.wav");
  from.play_loop = true;
  from.conference_id = 4;
  leg(8);
  struct Case {
    const char* from;
    const char* to;
    bool copied;
  } cases[] = {{"3", "8", true}, {"3", "1024", false}, {"-1", "8", false}, {"x", "8", false},
               {"3", "30", false}, {"3", "3", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    call_port_at(8)->play_spec = str();
    kadmel_dispatch(build_move_ivr(str(c.from), str(c.to)));
    EXPECT_EQ(raw_text(call_port_at(8)->play_spec), c.copied ? "menu.wav" : "");
  }
  call_port_at(8)->play_spec = str("menu.wav");
  EXPECT_EQ(raw_text(call_port_at(8)->play_spec), "menu.wav");
  EXPECT_EQ(call_port_at(8)->conference_id, 4);
  EXPECT_EQ(call_port_at(30)->port_index, -1);
}

TEST_F(InDialog, DeleteCallPortReleasesOnlyALegInUse) {
  leg(5);
  callid_ports.emplace(str("five@host"), 5);
  for (int32_t index : {-1, 1024, 31}) kadmel_dispatch(build_delete_callport(index));
  kadmel_dispatch(soap_tlv(11, str()));
  EXPECT_TRUE(records().leg_actions.empty());
  EXPECT_TRUE(records().up.empty());
  kadmel_dispatch(build_delete_callport(5));
  ASSERT_FALSE(records().up.empty());
  EXPECT_EQ(soap_parse(records().up.back()).kind, 16);
  EXPECT_EQ(call_port_at(5)->port_index, -1);
  EXPECT_EQ(lookup_index(str("five@host")), -1);
}

TEST_F(InDialog, EveryHandlerSurvivesGarbage) {
  leg(1);
  registration("1");
  const std::string garbage[] = {
      std::string(),
      std::string("\x13", 1),
      std::string("\x13\xff\xff\xff" "1", 5),
      std::string("\x13\x00\x00\x01" "1\x59\x00\x00\x05" "\x55\x00\x00\x09" "x", 15),
      std::string("\x40\x00\x00\x01" "1\x99\x00\x00\x01" "a\x5f\x00", 12),
      std::string(64, '\0'),
      std::string(257, '\xff'),
  };
  for (int32_t kind : {11, 36, 37, 39, 40, 51, 52, 53, 54, 55, 56, 57, 59, 62, 63, 64, 65, 71, 81}) {
    for (const std::string& g : garbage) {
      SCOPED_TRACE(std::to_string(kind) + " / " + std::to_string(g.size()));
      kadmel_dispatch(soap_tlv(kind, str(g.data(), static_cast<int32_t>(g.size()))));
    }
  }
  SUCCEED();
}

}  // namespace
