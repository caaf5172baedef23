#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "server/registrar/registration_flow_standin.h"
#include "tests/server/call_port/signalling_leg.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace {

using namespace leg_test;

std::string contact(call_port& leg) { return s(leg.local_contact.to_string()); }

ip_endpoint at(const char* address, int port) { return ip_endpoint(parse_ip_adr(str(address)), port); }

class trunk_contact : public leg_fixture {
 protected:
  void SetUp() override {
    leg_fixture::SetUp();
    set_server_setting(reg_port_begin, str("20000"));
    set_server_setting(reg_port_end, str("30000"));
    set_server_setting(reg_symmetrical_rtp, str());
    registration_flows.clear();
  }
  void TearDown() override {
    registration_flows.clear();
    for (int index : {reg_port_begin, reg_port_end, reg_symmetrical_rtp}) set_server_setting(index, str());
    leg_fixture::TearDown();
  }
  trunk& add_trunk(const char* id) {
    trunk& t = trunk_table[str(id)];
    t.id = str(id);
    return t;
  }
};

TEST_F(trunk_contact, contact_without_trunk_follows_the_transport_word) {
  struct row {
    const char* transport_word;
    const char* contact;
  } rows[] = {
      {"", "sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}"},
      {"udp", "sip:{x-pre-adr}:{x-pre-port}"},
      {"udp:3", "sip:{x-pre-adr}:{x-pre-port}"},
      {"ttc:12", "sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.transport_word);
    leg->contact_transport = str(r.transport_word);
    leg->set_trunk(str());
    EXPECT_EQ(contact(*leg), r.contact);
    EXPECT_EQ(leg->rtp_port_begin, 20000);
    EXPECT_EQ(leg->rtp_port_end, 30000);
    EXPECT_TRUE(leg->xr_enabled);
    EXPECT_FALSE(leg->tone_detect);
  }
}

TEST_F(trunk_contact, trunk_settings_reach_the_leg) {
  trunk& t = add_trunk("4");
  t.outbound_endpoint = at("2001:db8::1", 5070);
  t.rtp_begin = 0;
  t.rtp_end = 0;
  t.analog = true;
  t.dtmf = true;
  t.rtcpxr = false;
  t.use_sdes = str("false");
  t.behind_nat = true;
  t.rfcrtp = true;
  leg->symmetrical_rtp = true;
  leg->set_trunk(str("4"));
  EXPECT_EQ(contact(*leg), "sip:[2001:db8::1]:5070;transport=udp");
  EXPECT_EQ(leg->rtp_port_begin, 20000);
  EXPECT_EQ(leg->rtp_port_end, 30000);
  EXPECT_TRUE(leg->tone_detect);
  EXPECT_TRUE(leg->dtmf_to_rfc4733);
  EXPECT_FALSE(leg->xr_enabled);
  EXPECT_EQ(s(leg->crypto_option), "false");
  EXPECT_TRUE(leg->use_outbound_proxy);
  EXPECT_FALSE(leg->symmetrical_rtp);

  trunk& u = add_trunk("5");
  u.contact_hdr = str("sip:gw@203.0.113.9:5080");
  u.rtp_begin = 40000;
  u.rtp_end = 41000;
  leg->set_trunk(str("5"));
  EXPECT_EQ(contact(*leg), "sip:gw@203.0.113.9:5080");
  EXPECT_EQ(leg->rtp_port_begin, 40000);
  EXPECT_FALSE(leg->symmetrical_rtp);  // a trunk only ever switches it off

  add_trunk("6");
  leg->contact_transport = str("udp");
  leg->set_trunk(str("6"));
  EXPECT_EQ(contact(*leg), "sip:{x-pre-adr}:{x-pre-port}");
}

TEST_F(trunk_contact, unknown_trunk_and_loopback) {
  leg->set_trunk(str());
  leg->rtp_port_begin = 1;
  leg->set_trunk(str("77"));
  EXPECT_EQ(s(leg->trunk_id), "77");
  EXPECT_EQ(leg->rtp_port_begin, 1);
  EXPECT_EQ(contact(*leg), "sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}");

  leg->trunk_outbound = at("192.0.2.44", 5099);
  leg->set_trunk(str("lo"));
  EXPECT_EQ(contact(*leg), "sip:192.0.2.44:5099;transport=udp");
  EXPECT_EQ(leg->rtp_port_begin, 1);
}

TEST_F(trunk_contact, symmetric_rtp_setting_in_any_case) {
  leg->symmetrical_rtp = false;
  set_server_setting(reg_symmetrical_rtp, str("TRUE"));
  leg->set_trunk(str());
  EXPECT_TRUE(leg->symmetrical_rtp);
  set_server_setting(reg_symmetrical_rtp, str("no"));
  leg->set_trunk(str());
  EXPECT_FALSE(leg->symmetrical_rtp);
}

TEST_F(trunk_contact, request_contact_but_not_on_cancel) {
  leg->set_trunk(str());
  sip_message bye(str("BYE"), leg->local_party, leg->remote_party, leg->call_id, str("BYE"));
  leg->set_request_contact(bye, str("41"));
  ASSERT_EQ(bye.contact.size(), 1u);
  EXPECT_EQ(s(bye.contact[0].compose()), "<sip:41@{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>");
  sip_message cancel(str("CANCEL"), leg->local_party, leg->remote_party, leg->call_id, str("CANCEL"));
  cancel.contact.push_back(name_addr(str("<sip:old@x>")));
  leg->set_request_contact(cancel, str("42"));
  EXPECT_TRUE(cancel.contact.empty());
  EXPECT_EQ(s(leg->local_contact.user_or_number()), "42");
}

// The initial route: a registered trunk routes to its registrar's address,
// a flow to its device's source or connection.
TEST_F(trunk_contact, initial_route) {
  log_capture capture;
  log_levels levels({log_cat_sip}, 9);
  trunk& t = add_trunk("4");
  t.outbound_proxy = str("sip:registrar.example.com");
  transport_type::parse(t.flow_transport, str("tls"));
  t.flow_address = at("198.51.100.5", 5061);
  leg->trunk_id = str("4");
  std::vector<name_addr> route{name_addr(str("<sip:proxy.example.com;lr>"))};
  leg->set_initial_route(route, str("sip:given"), str());
  EXPECT_EQ(s(leg->outbound_proxy), "sip:198.51.100.5:5061;transport=tls");
  EXPECT_EQ(leg->dialog_records[str()].targets.size(), 1u);
  EXPECT_TRUE(has_line(capture, log_cat_sip, 9,
                       "Using outbound proxy sip:registrar.example.com because of registration trunk"));

  leg->trunk_id.clear();
  registration_flow udp_flow;
  udp_flow.contacts = {name_addr(str("<sip:40@192.0.2.7:5062>"))};
  udp_flow.source = at("192.0.2.7", 5062);
  transport_type::parse(udp_flow.transport, str("udp"));
  udp_flow.transport_word = str("udp");
  udp_flow.user_agent = str("Phone/3");
  struct row {
    const char* name;
    bool flag;
    const char* transport;
    const char* word;
    int contacts;
    const char* proxy;
    const char* contact_transport;
    bool use_proxy;
    bool webrtc;
  } rows[] = {
      {"udp without flag changes nothing", false, "udp", "udp", 1, "sip:given", "", false, false},
      {"tunnel without flag takes the word", false, "tcp", "ttc:12", 1, "sip:given", "ttc:12", false, false},
      {"udp flow goes to its source", true, "udp", "udp", 1, "sip:192.0.2.7:5062;transport=udp", "udp", true, false},
      {"tcp flow keeps the proxy", true, "tcp", "tcp:3", 1, "sip:given", "tcp:3", false, false},
      {"two browser contacts are no browser leg", false, "udp", "udp", 2, "sip:given", "", false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    registration_flow f = udp_flow;
    f.flow = r.flag;
    transport_type::parse(f.transport, str(r.transport));
    f.transport_word = str(r.word);
    if (r.contacts == 2) {
      f.contacts = {name_addr(str("<sip:a@x;WRTC>")), name_addr(str("<sip:b@x;wrtc>"))};
    }
    registration_flows[str("flow-1")] = f;
    leg->contact_transport.clear();
    leg->use_outbound_proxy = false;
    leg->is_webrtc = false;
    leg->callee_user_agent.clear();
    leg->set_initial_route(route, str("sip:given"), str("flow-1"));
    EXPECT_EQ(s(leg->outbound_proxy), r.proxy);
    EXPECT_EQ(s(leg->contact_transport), r.contact_transport);
    EXPECT_EQ(leg->use_outbound_proxy, r.use_proxy);
    EXPECT_EQ(leg->is_webrtc, r.webrtc);
    EXPECT_EQ(s(leg->callee_user_agent), "Phone/3");
  }
  registration_flow browser = udp_flow;
  browser.contacts = {name_addr(str("<sip:a@x;WRTC>"))};
  registration_flows[str("flow-2")] = browser;
  leg->set_initial_route(route, str(), str("flow-2"));
  EXPECT_TRUE(leg->is_webrtc);
  leg->set_initial_route(route, str("sip:p"), str("no-such-flow"));
  EXPECT_EQ(s(leg->outbound_proxy), "sip:p");
}

}  // namespace
