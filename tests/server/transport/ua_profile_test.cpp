// UA profile subscriptions: recognising the requests, holding them until
// the control side answers, the owed 200 and the NOTIFY with the profile
// URL, which goes only to where the SUBSCRIBE came from.
#include "server/transport/ua_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/transport/request_routing.h"
#include "tests/server/server_standins.h"
#include "tests/server/transport/routing_packets.h"

namespace {

using namespace server_test;

class UaProfile : public server_fixture {
 protected:
  void TearDown() override {
    for (const char* mac : {"00A0B1C2D3E4", "0123456789AB", "AABBCCDDEEFF"}) ua_profile_expire(str(mac));
    server_fixture::TearDown();
  }
};

packet subscribe(const std::string& user, const std::string& event, const std::string& method = "SUBSCRIBE") {
  packet p;
  p.method = method;
  p.target = "sip:" + user + "@pbx.example.com";
  p.contact = "Contact: <sip:phone@192.0.2.10:5062>\r\n";
  p.extra = "Event: " + event + "\r\n";
  return p;
}

// The packet text of an out_sip_send call, from its start-line field on.
std::string packet_text(const standin_call& c) { return c.arguments[4]; }

TEST_F(UaProfile, RecognisedRequests) {
  struct row {
    const char* name;
    packet p;
    const char* mac;  // nullptr: to registration intake
  };
  const std::vector<row> rows = {
      {"SUBSCRIBE", subscribe("MAC00a0b1c2d3e4", "ua-profile;profile-type=device;vendor=acme;model=x1;version=2.0"),
       "00A0B1C2D3E4"},
      {"type in capitals with blanks", subscribe("0123456789ab", "UA-Profile ;vendor=a"), "0123456789AB"},
      {"REGISTER too", subscribe("aabbccddeeff", "ua-profile", "REGISTER"), "AABBCCDDEEFF"},
      {"other package", subscribe("0123456789ab", "ua-profile-x"), nullptr},
      {"user of 11 characters", subscribe("0123456789a", "ua-profile"), nullptr},
      {"compact Event header", [] {
         packet p = subscribe("0123456789ab", "");
         p.extra = "o: ua-profile\r\n";
         return p;
       }(), "0123456789AB"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    empty_tables();
    for (const char* mac : {"00A0B1C2D3E4", "0123456789AB", "AABBCCDDEEFF"}) ua_profile_expire(str(mac));
    sip_message m = received_request(r.p);
    travel_forward(m);
    auto up = calls_of("out_ua_profile");
    if (!r.mac) {
      EXPECT_TRUE(up.empty());
      EXPECT_EQ(registrar_held(), 1u);
      continue;
    }
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].arguments[0], "192.0.2.7");
    EXPECT_EQ(up[0].arguments[1], r.mac);
    EXPECT_TRUE(ua_profile_known(str(r.mac)));
    EXPECT_TRUE(calls_of("out_sip_send").empty());  // nothing is answered yet
    EXPECT_EQ(registrar_held(), 0u);
  }
  empty_tables();
  sip_message m = received_request(rows[0].p);
  travel_forward(m);
  auto up = calls_of("out_ua_profile");
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].arguments, (std::vector<std::string>{"192.0.2.7", "00A0B1C2D3E4", "acme", "x1", "2.0"}));
}

TEST_F(UaProfile, AnswerSendsTheOwedOkAndOneNotifyToTheSource) {
  ua_profile_notify(str("00A0B1C2D3E4"), str("http://prov/x"), false);  // no record: nothing
  EXPECT_TRUE(calls.empty());

  sip_message m = received_request(subscribe("MAC00a0b1c2d3e4", "ua-profile;vendor=acme"));
  travel_forward(m);
  calls.clear();
  ua_profile_notify(str("00A0B1C2D3E4"), str("http://prov.example.com/cfg"), true);
  auto out = calls_of("out_sip_send");
  ASSERT_EQ(out.size(), 2u);
  const std::string ok = packet_text(out[0]);
  EXPECT_NE(ok.find("SIP/2.0 200 Ok"), std::string::npos);
  EXPECT_NE(ok.find("sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}"), std::string::npos);
  EXPECT_EQ(out[0].arguments[7], "true");
  const std::string notify = packet_text(out[1]);
  EXPECT_NE(notify.find("NOTIFY sip:phone@192.0.2.10:5062 SIP/2.0"), std::string::npos);
  EXPECT_NE(notify.find("SIP/2.0/UDP {x-pre-adr}:{x-pre-port};branch="), std::string::npos);
  EXPECT_EQ(notify.find("z9hG4bK"), std::string::npos);
  EXPECT_NE(notify.find("terminated;reason=timeout"), std::string::npos);
  EXPECT_NE(notify.find("ua-profile;vendor=acme"), std::string::npos);
  EXPECT_NE(notify.find("application/url"), std::string::npos);
  EXPECT_NE(notify.find("http://prov.example.com/cfg"), std::string::npos);
  EXPECT_EQ(out[1].arguments[5], "NOTIFY");
  // Not the Contact's address, although the answer asked for it.
  for (const standin_call& c : out) EXPECT_EQ(c.arguments[3], "192.0.2.7:40000");

  // Answered: a new SUBSCRIBE is answered at once, a new answer sends only a NOTIFY.
  calls.clear();
  sip_message again = received_request(subscribe("MAC00a0b1c2d3e4", "ua-profile"));
  travel_forward(again);
  out = calls_of("out_sip_send");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(packet_text(out[0]).find("SIP/2.0 200 Ok"), std::string::npos);
  calls.clear();
  ua_profile_notify(str("00A0B1C2D3E4"), str("http://prov.example.com/cfg"), false);
  out = calls_of("out_sip_send");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(packet_text(out[0]).find("NOTIFY "), std::string::npos);

  // Expired: the answer finds nothing.
  ua_profile_expire(str("00A0B1C2D3E4"));
  calls.clear();
  ua_profile_notify(str("00A0B1C2D3E4"), str("http://prov.example.com/cfg"), false);
  EXPECT_TRUE(calls.empty());
}

TEST_F(UaProfile, WaitingRecordKeepsTheLatestRequest) {
  sip_message first = received_request(subscribe("MAC00a0b1c2d3e4", "ua-profile"));
  travel_forward(first);
  packet p = subscribe("MAC00a0b1c2d3e4", "ua-profile");
  p.contact = "";
  p.cseq = 2;
  sip_message second = received_request(p);
  travel_forward(second);
  EXPECT_TRUE(calls_of("out_sip_send").empty());
  calls.clear();
  ua_profile_notify(str("00A0B1C2D3E4"), str("u"), false);
  auto out = calls_of("out_sip_send");
  ASSERT_EQ(out.size(), 1u);  // the 200; without a Contact no NOTIFY
  EXPECT_NE(packet_text(out[0]).find("CSeq: 2 SUBSCRIBE"), std::string::npos);
}

}  // namespace
