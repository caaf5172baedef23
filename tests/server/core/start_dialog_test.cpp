#include "server/core/start_dialog.h"

#include <gtest/gtest.h>

#include "tests/server/call_port/leg_messages.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bus/post_dialog.h"
#include "bus/setting_numbers.h"
#include "foundation/name_addr.h"
#include "server/call_port/port_table.h"
#include "tests/server/call_port_wipe.h"
#include "server/transport/known_callids.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/codecs/codec_state.h"
#include "server/core/kadmel_dispatch.h"
#include "server/trunks/trunk.h"
#include "tests/support/server_settings.h"
#include "tests/support/log_capture.h"
#include "tests/support/posted_messages.h"
#include "tests/support/payload_fields.h"

namespace {

// The program fills the server's table at start-up; so do these tests.
const bool down_handlers_installed = (install_down_handlers(), true);


// The ports that sent their INVITE, in order.
std::vector<int32_t> invites() {
  std::vector<int32_t> out;
  for (const sip_message& m : leg_messages::sent) {
    if (!m.is_request || m.method != str("INVITE")) continue;
    auto found = callid_ports.find(m.call_id);
    out.push_back(found == callid_ports.end() ? -1 : found->second);
  }
  return out;
}

class start_dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    free_all_ports();
    posted_up.clear();
    trunk_table.clear();
    set_server_setting(reg_timeout_conference, str("30"));
    leg_messages::start();
  }
  void TearDown() override {
    free_all_ports();
    posted_up.clear();
    trunk_table.clear();
    leg_messages::stop();
  }
  static void free_all_ports() {
    wipe_call_ports();
  }

  static start_dialog_request sip_leg(const char* call_id) {
    start_dialog_request r;
    r.domain_id = 2;
    r.call_id = call_id;
    r.request_target = "<sip:41@192.0.2.10:5060;transport=tcp>";
    r.from = "\"Alice\" <sip:40@example.com>";
    r.to = "\"Bob\" <sip:41@example.com>";
    return r;
  }

  // Runs the handler the server dispatcher has for kind 78.
  static void dispatch(const str& message) {
    auto [kind, payload] = soap_outer(message);
    ASSERT_EQ(kind, 78);
    ASSERT_NE(down_handlers[78], nullptr);
    down_handlers[78](payload);
  }

  // The port that kind 83 reported for the Call-ID; -1 when none was.
  static int32_t reported_port(const char* call_id) {
    for (const str& m : posted_up) {
      auto [kind, payload] = soap_outer(m);
      if (kind != 83) continue;
      soap_field_list f = payload_fields(payload);
      if (f.size() == 2 && f[0] == std::make_pair(87, std::string(call_id)) && f[1].first == 86)
        return std::stoi(f[1].second);
    }
    return -1;
  }

};

TEST_F(start_dialog, SipLegReportsItsPortFirstThenSendsInvite) {
  start_dialog_request r = sip_leg("leg-1@pbx");
  r.trunk = "5";
  r.connection = "tcp:9";
  r.secure_media = true;
  r.credentials = {{"u1", "p1"}, {"u2", "p2"}};
  r.ring_melody = "internal";
  r.web_addresses = "a:80 b:443";
  r.diversion = "<sip:d@example.com>";
  r.history_info = {"<sip:h1@example.com>", "<sip:h2@example.com>"};
  r.geolocation = "<cid:g@example.com>";
  r.spam_score = "4";
  r.codecs = "PCMA/8000";
  r.codec_lock = true;
  r.codec_count = 3;
  r.dtmf_mode = "info";
  r.follow_redirect = true;
  r.p_asserted_identity = "<sip:pai@example.com>";
  r.extra_headers = "X-A: 1";
  trunk_table["5"].ice = true;
  dispatch(build_start_dialog(r));

  ASSERT_EQ(posted_up.size(), 1u);
  int32_t port = reported_port("leg-1@pbx");
  ASSERT_GE(port, 0);
  const call_port& leg = *call_port_at(port);
  EXPECT_EQ(leg.port_index, port);
  EXPECT_EQ(leg.call_id, str("leg-1@pbx"));
  EXPECT_EQ(leg.domain_id, 2);
  EXPECT_EQ(leg.connection_key, str("tcp:9"));
  EXPECT_TRUE(leg.controlled);
  EXPECT_EQ(leg.trunk_id, str("5"));
  EXPECT_EQ(leg.srtp_suite, str("AES_CM_128_HMAC_SHA1_80"));
  EXPECT_TRUE(leg.force_savp);
  EXPECT_EQ(leg.sdp_profile, str("RTP/SAVP"));
  EXPECT_EQ(leg.auth_credentials, r.credentials);
  EXPECT_EQ(leg.ring_tone, str("internal"));
  EXPECT_EQ(leg.call_info_urls, str("a:80 b:443"));
  EXPECT_EQ(leg.history_info, r.history_info);
  EXPECT_EQ(leg.geolocation, str("<cid:g@example.com>"));
  EXPECT_EQ(leg.spam_score, str("4"));
  EXPECT_EQ(leg.codec_list_text, str("PCMA/8000"));
  EXPECT_TRUE(leg.codec_lock);
  EXPECT_EQ(leg.codec_limit, 3);
  EXPECT_EQ(leg.inband_dtmf_mode, str("info"));
  EXPECT_TRUE(leg.follow_redirects);
  EXPECT_EQ(leg.response_pai, str("<sip:pai@example.com>"));
  EXPECT_EQ(leg.extra_header_lines, str("X-A: 1"));
  EXPECT_EQ(leg.pcap_id, 0);
  EXPECT_EQ(leg.state_code, 100);
  EXPECT_EQ(leg.answer_reason, str("Trying"));
  EXPECT_TRUE(leg.state_given);
  EXPECT_TRUE(leg.sending);
  EXPECT_FALSE(leg.rtp_multicast);
  EXPECT_EQ(invites(), std::vector<int32_t>{port});

  // The From tag is the one the port was allocated under; To has none.
  name_addr from(leg.local_party), to(leg.remote_party);
  EXPECT_FALSE(from.tag().empty());
  EXPECT_EQ(known_callids.count(str("leg-1@pbx ") + from.tag()), 1u);
  EXPECT_EQ(from.get_display_name(), str("Alice"));
  EXPECT_TRUE(to.tag().empty());
  EXPECT_EQ(to.get_uri().user_or_number(), str("41"));
}

TEST_F(start_dialog, RouteSetFromTargetAndLooseRoutingProxy) {
  struct Case {
    const char* name;
    const char* proxy;
    std::vector<str> routes;
  } cases[] = {
      {"no proxy", "", {"<sip:41@192.0.2.10:5060;transport=tcp>"}},
      {"strict proxy only chooses the next hop", "sip:proxy.example.com",
       {"<sip:41@192.0.2.10:5060;transport=tcp>"}},
      {"loose-routing proxy is the second route", "sip:proxy.example.com;lr",
       {"<sip:41@192.0.2.10:5060;transport=tcp>", "<sip:proxy.example.com;lr>"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string id = "route-" + std::to_string(n++);
    start_dialog_request r = sip_leg(id.c_str());
    r.outbound_proxy = c.proxy;
    dispatch(build_start_dialog(r));
    int32_t port = reported_port(id.c_str());
    ASSERT_GE(port, 0);
    EXPECT_EQ(call_port_at(port)->route_set, c.routes);
    EXPECT_EQ(call_port_at(port)->outbound_proxy, str(c.proxy));
    // The initial dialog record, by which the INVITE is routed, holds them.
    std::vector<str> initial;
    for (name_addr& entry : call_port_at(port)->dialog_records[str()].targets) initial.push_back(entry.to_string());
    EXPECT_EQ(initial, c.routes);
  }
}

TEST_F(start_dialog, AbsentFieldsKeepDefaults) {
  dispatch(build_start_dialog(sip_leg("defaults@pbx")));
  const call_port& leg = *call_port_at(reported_port("defaults@pbx"));
  EXPECT_EQ(leg.codec_limit, 256);
  EXPECT_FALSE(leg.codec_lock);
  EXPECT_FALSE(leg.force_savp);
  EXPECT_EQ(leg.sdp_profile, str("RTP/AVP"));
  EXPECT_EQ(leg.srtp_suite, str("AES_CM_128_HMAC_SHA1_32"));  // by sdp_taglen
  EXPECT_EQ(leg.proxy_peer, -1);
  EXPECT_TRUE(leg.auth_credentials.empty());
  EXPECT_EQ(leg.max_duration, 0);

  // A field sent twice keeps its last value; flags read in any letter case;
  // an unpaired user name is dropped.
  str payload = soap_tlv(19, str("twice@pbx")) + soap_tlv(57, str("<sip:a@h>")) + soap_tlv(57, str("<sip:b@h>")) +
                soap_tlv(127, str("TRUE")) + soap_tlv(153, str("u1")) + soap_tlv(95, str("p1")) +
                soap_tlv(153, str("u2")) + soap_tlv(150, str("<sip:x@h>"));
  start_dialog_request r;
  read_start_dialog(payload, r);
  EXPECT_EQ(r.from, str("<sip:b@h>"));
  EXPECT_TRUE(r.secure_media);
  ASSERT_EQ(r.credentials.size(), 1u);
  EXPECT_EQ(r.credentials[0], std::make_pair(str("u1"), str("p1")));
}

TEST_F(start_dialog, ProxyPeerTakesOverSessionOfALegInUse) {
  start_dialog_request caller = sip_leg("caller@pbx");
  caller.trunk = "1";
  dispatch(build_start_dialog(caller));
  int32_t peer = reported_port("caller@pbx");
  call_port_at(peer)->proxy_mode = true;
  call_port_at(peer)->media_sdp_text = "v=0\r\n";

  struct Case {
    const char* name;
    std::string proxy_peer;
    const char* trunk;
    bool taken;
    const char* in_reply_to;
  } cases[] = {
      {"peer with trunk on both legs", std::to_string(peer), "2", true, "caller@pbx"},
      {"peer without trunk on the new leg", std::to_string(peer), "", true, ""},
      {"outside the table", "2000", "2", false, ""},
      {"negative", "-1", "2", false, ""},
      {"not a number", "12abc", "2", false, ""},
      {"free slot", std::to_string((peer + 500) % 1024), "2", false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string id = "peer-" + std::to_string(n++);
    start_dialog_request r = sip_leg(id.c_str());
    r.proxy_peer = c.proxy_peer.c_str();
    r.trunk = c.trunk;
    dispatch(build_start_dialog(r));
    const call_port& leg = *call_port_at(reported_port(id.c_str()));
    EXPECT_EQ(leg.proxy_peer, c.taken ? peer : -1);
    EXPECT_EQ(leg.proxy_mode, c.taken);
    EXPECT_EQ(leg.media_sdp_text, c.taken ? str("v=0\r\n") : str());
    EXPECT_EQ(leg.in_reply_to, str(c.in_reply_to));
  }
}

TEST_F(start_dialog, PagingLegSendsToItsMulticastTarget) {
  struct Case {
    const char* name;
    const char* target;
    const char* address;
    int32_t port;
    int32_t payload_type;
    const char* codec;
  } cases[] = {
      {"IPv4 without payload type sends PCMU", "ip:239.0.0.1:5004", "239.0.0.1", 5004, 0, "PCMU/8000"},
      {"IPv6 with payload type 8 sends PCMA", "ip:[ff02::1]:5004:8", "ff02::1", 5004, 8, "PCMA/8000"},
      {"empty payload type", "ip:239.1.2.3:6000:", "239.1.2.3", 6000, 0, "PCMU/8000"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string id = "page-" + std::to_string(n++);
    dispatch(build_start_multicast_dialog(4, id.c_str(), c.target, "", "", 60));
    int32_t port = reported_port(id.c_str());
    ASSERT_GE(port, 0);
    const call_port& leg = *call_port_at(port);
    EXPECT_TRUE(leg.rtp_multicast);
    EXPECT_EQ(ip_adr_to_string(leg.rtp_dest.address), str(c.address));
    EXPECT_EQ(leg.rtp_dest.port, c.port);
    EXPECT_EQ(leg.tx_payload_type, c.payload_type);
    EXPECT_EQ(codec_rtpmap_name(leg.tx_codec), str(c.codec));
    EXPECT_EQ(leg.rtcp_cname, str("PA", 2) + str("\0", 1));
    EXPECT_TRUE(leg.sending);
    // Paging goes out as plain RTP: the keys the set-up made are gone.
    EXPECT_TRUE(leg.srtp_tx_key.empty());
    EXPECT_TRUE(leg.srtp_suite.empty());
    EXPECT_FALSE(leg.srtp_tx.keyed);
    EXPECT_FALSE(leg.srtp_rx.keyed);
    EXPECT_EQ(leg.rtp_timeout, 30);
    EXPECT_EQ(leg.max_duration, 60);
    EXPECT_EQ(leg.state_code, 0);  // no SIP state, no INVITE
    EXPECT_TRUE(leg.route_set.empty());
  }
  EXPECT_TRUE(invites().empty());
}

TEST_F(start_dialog, PagingTimeoutIsAtLeastTenSeconds) {
  set_server_setting(reg_timeout_conference, str("5"));
  dispatch(build_start_multicast_dialog(4, "short@pbx", "ip:239.0.0.1:5004", "Hall", "", 0));
  const call_port& leg = *call_port_at(reported_port("short@pbx"));
  EXPECT_EQ(leg.rtp_timeout, 10);
  EXPECT_EQ(leg.max_duration, 0);
  EXPECT_EQ(leg.rtcp_cname, str("Hall") + str("\0", 1));
}

// A leg that cannot start leaves no half-made port behind: the control side
// gets a 503 for it, under the name it knows the leg by.
TEST_F(start_dialog, UnusableMediaTargetFreesThePortAndReports503) {
  const char* targets[] = {"rtp:239.0.0.1:5004", "ip", "ip:", "ip:239.0.0.1", "ip:239.0.0.1:",
                           "ip:239.0.0.1:70000", "ip:239.0.0.1:0", "ip:host.example.com:5004",
                           "ip:[ff02::1:5004", "ip:[nonsense]:5004", "ip:239.0.0.1:5004:98",
                           "ip:239.0.0.1:5004:x", "IP:239.0.0.1:5004", "ip:239.0.0.1:-5"};
  int n = 0;
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    posted_up.clear();
    std::string id = "bad-" + std::to_string(n++);
    dispatch(build_start_multicast_dialog(4, id.c_str(), target, "", "", 60));
    // Port report, the DTLS clean-up of the freed slot, the 503.
    ASSERT_EQ(posted_up.size(), 3u);
    int32_t port = reported_port(id.c_str());
    ASSERT_GE(port, 0);
    EXPECT_LT(call_port_at(port)->port_index, 0) << "port left allocated";
    EXPECT_EQ(soap_outer(posted_up[1]).first, 25);
    auto [kind, payload] = soap_outer(posted_up[2]);
    EXPECT_EQ(kind, 22);
    soap_field_list f = payload_fields(payload);
    ASSERT_GE(f.size(), 7u);
    EXPECT_EQ(f[0], std::make_pair(19, std::to_string(port)));
    EXPECT_EQ(f[2], std::make_pair(26, std::string("503")));
    EXPECT_EQ(f[3], std::make_pair(75, std::string("INVITE")));
    EXPECT_EQ(f[6], std::make_pair(51, std::string("Service Unavailable")));
  }
  EXPECT_TRUE(invites().empty());
}

TEST_F(start_dialog, NoFreePortLogsOnceAndReports503ByCallId) {
  for (int32_t i = 0; i < call_port_count; ++i) ASSERT_GE(allocate_call_port(str::str_int(i), str("1")), 0);
  log_capture log(9);
  dispatch(build_start_dialog(sip_leg("full@pbx")));
  std::vector<std::string> lines = log.texts();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Cannot allocate Call-ID full@pbx"), 1);
  EXPECT_TRUE(log.has("Cannot allocate Call-ID full@pbx", 5));
  ASSERT_EQ(posted_up.size(), 1u);
  auto [kind, payload] = soap_outer(posted_up[0]);
  EXPECT_EQ(kind, 22);
  soap_field_list f = payload_fields(payload);
  ASSERT_GE(f.size(), 3u);
  EXPECT_EQ(f[0], std::make_pair(19, std::string("full@pbx")));
  EXPECT_EQ(f[2], std::make_pair(26, std::string("503")));
  EXPECT_EQ(reported_port("full@pbx"), -1);
  EXPECT_TRUE(invites().empty());
}

TEST(media_target, Parse) {
  ip_endpoint destination;
  int32_t type = -1;
  ASSERT_TRUE(parse_media_target(str("ip:[ff02::1]:5004:8"), destination, type));
  EXPECT_EQ(destination.address.length(), 16);
  EXPECT_EQ(destination.port, 5004);
  EXPECT_EQ(type, 8);
  ASSERT_TRUE(parse_media_target(str("ip:239.0.0.1:5004:3"), destination, type));
  EXPECT_EQ(destination.address.length(), 4);
  EXPECT_EQ(type, 3);
}

TEST_F(start_dialog, GarbagePayloadsDoNotCrash) {
  std::vector<str> payloads = {str(), str("\x13", 1), str("\x13\xff\xff\xff" "abc", 7),
                               soap_tlv(72, str("ip:")) + soap_tlv(19, str()),
                               soap_tlv(90, str("99999999999999999999")), soap_tlv(29, str("-7")),
                               str::str_repeat('\xff', 300), soap_tlv(48, str("-100")) + soap_tlv(0, str("x"))};
  for (const str& p : payloads) {
    SCOPED_TRACE(raw_text(p).substr(0, 20));
    soap_start_dialog_set(p);
  }
  // Only requests with a Call-ID take a port.
  for (const str& m : posted_up) {
    auto [kind, payload] = soap_outer(m);
    EXPECT_TRUE(kind == 83 || kind == 22) << kind;
    EXPECT_FALSE(payload_fields(payload)[0].second.empty());
  }
}

TEST_F(start_dialog, RequestWithoutCallIdTakesNoPort) {
  log_capture log(9);
  start_dialog_request r = sip_leg("");
  dispatch(build_start_dialog(r));
  dispatch(build_start_multicast_dialog(4, "", "ip:239.0.0.1:5004", "", "", 0));
  EXPECT_TRUE(posted_up.empty());
  EXPECT_TRUE(invites().empty());
  for (int32_t i = 0; i < call_port_count; ++i) ASSERT_LT(call_port_at(i)->port_index, 0);
  EXPECT_TRUE(log.has("Start-dialog request without Call-ID ignored", 5));
}

}  // namespace
