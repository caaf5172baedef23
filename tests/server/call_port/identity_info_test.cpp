// INFO and NOTIFY requests a leg sends in its dialog, and the caller
// identity update by UPDATE or INFO chosen per user agent.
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
#include "tests/server/server_standins.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/test_util.h"

namespace {

using server_test::settings;

std::vector<sip_message> requests;
// The requests among the messages that reach the send path.
void record_request(const sip_message& m) {
  if (m.is_request) requests.push_back(m);
}

class InDialogRequests : public leg_fixture {
 protected:
  void SetUp() override {
    leg_fixture::SetUp();
    requests.clear();
    send_packet_observer = record_request;
    leg = call_port_at(6);
    leg->port_index = 6;
    leg->call_id = str("c6@test");
    leg->local_party.set(str("\"Alice\" <sip:100@example.com>;tag=l6"));
    leg->remote_party.set(str("<sip:200@example.com>;tag=r6"));
    leg->dialog_records[str("r6")] = dialog_record{true, {name_addr(str("<sip:200@192.0.2.20>"))}};
    leg->state_code = 200;
    leg->early_dialog = false;
    leg->update_supported = true;
    leg->response_pai.clear();
    leg->trunk_id.clear();
    leg->callee_user_agent = str("Yealink SIP-T46S");
  }
  void TearDown() override {
    trunk_table.clear();
    leg_fixture::TearDown();
  }
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const sip_message& m : requests) out.push_back(to_std(m.method));
    return out;
  }
  call_port* leg = nullptr;
  log_capture capture{9};
  log_levels levels{{log_cat_media, log_cat_sip}, 9};
};

std::string body_of(const sip_message& m) {
  if (m.bodies.empty() || m.bodies[0].texts.empty()) return "";
  return to_std(m.bodies[0].texts[0]);
}

TEST_F(InDialogRequests, InfoAndNotify) {
  leg->send_info_dtmf(10);
  leg->send_info_dtmf('7');
  leg->send_info_aoc(str("<aoc/>"));
  leg->send_info_text(str("hello"));
  leg->send_info(str("application/x-test"), str("x=1"));
  leg->send_notify_event(str("talk"));
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(methods(), (std::vector<std::string>{"INFO", "INFO", "INFO", "INFO", "INFO", "NOTIFY"}));
  EXPECT_EQ(body_of(requests[0]), "Signal= *\r\nDuration= 160");
  EXPECT_EQ(to_std(requests[0].bodies[0].content_type), "application/dtmf-relay");
  EXPECT_EQ(body_of(requests[1]), "Signal= 7\r\nDuration= 160");
  EXPECT_EQ(to_std(requests[2].bodies[0].content_type), "application/vnd.etsi.aoc+xml");
  EXPECT_EQ(to_std(requests[3].bodies[0].content_type), "text/plain");
  EXPECT_EQ(to_std(requests[4].bodies[0].content_type), "application/x-test");
  EXPECT_EQ(to_std(requests[5].get_header(str("Event"), str())), "talk");
  EXPECT_TRUE(requests[5].bodies.empty());
  for (sip_message m : requests) {
    EXPECT_EQ(to_std(m.call_id), "c6@test");
    EXPECT_EQ(to_std(m.cseq_method), to_std(m.method));
    EXPECT_EQ(to_std(m.from.tag()), "l6");
    EXPECT_EQ(to_std(m.to.tag()), "r6");
  }
  sip_message n = requests[5];
  n.set_header(str("event"), str(), str("refer"));
  EXPECT_EQ(n.get_header_list(str("Event"), str(), false, ',').size(), 1u);
}

TEST_F(InDialogRequests, IdentityUpdateMethodPerUserAgent) {
  settings[reg_no_cid_update] = str("none:Polycom;update:*");
  EXPECT_EQ(to_std(cid_update_method(str("PolycomVVX-VVX_400"))), "none");
  EXPECT_EQ(to_std(cid_update_method(str("Yealink"))), "update");
  EXPECT_EQ(to_std(cid_update_method(str())), "update");
  settings[reg_no_cid_update] = str("info:yealink");
  EXPECT_EQ(to_std(cid_update_method(str("Yealink SIP-T46S"))), "info");
  EXPECT_EQ(to_std(cid_update_method(str("Polycom"))), "update");

  struct row {
    const char* name;
    const char* rules;
    const char* agent;
    bool update_supported;
    std::vector<std::string> sent;
  } rows[] = {
      {"update allowed", "", "Yealink", true, {"UPDATE"}},
      {"no UPDATE at the peer", "", "Yealink", false, {"INFO"}},
      {"none for the prefix", "none:yea;update:*", "Yealink", true, {}},
      {"others still update", "none:poly;update:*", "Yealink", true, {"UPDATE"}},
      {"info for the prefix", "info:yea", "Yealink", true, {"INFO"}},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    requests.clear();
    settings[reg_no_cid_update] = str(r.rules);
    leg->callee_user_agent = str(r.agent);
    leg->update_supported = r.update_supported;
    leg->send_cid(from_std("\"New " + std::to_string(n++) + "\" <sip:300@example.com>"), true);
    EXPECT_EQ(methods(), r.sent);
  }
}

TEST_F(InDialogRequests, IdentityChangesAndGates) {
  // Stored without announcing, then the same identity sends nothing.
  leg->send_cid(str("\"Bob\" <sip:300@example.com>"), false);
  EXPECT_EQ(to_std(leg->response_pai), "\"Bob\" <sip:300@example.com>");
  leg->send_cid(str("\"Bob\" <sip:300@example.com>"), true);
  EXPECT_TRUE(requests.empty());
  // Against the leg's own party: same name and user is no change.
  leg->response_pai.clear();
  leg->send_cid(str("\"Alice\" <sip:100@other.example>"), true);
  EXPECT_TRUE(requests.empty());
  leg->response_pai.clear();
  leg->send_cid(str("\"Alice\" <sip:101@example.com>"), true);
  EXPECT_EQ(requests.size(), 1u);
  // Too early in the call: kept, not sent.
  requests.clear();
  leg->state_code = 100;
  leg->send_cid(str("\"Carol\" <sip:400@example.com>"), true);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(to_std(leg->response_pai), "\"Carol\" <sip:400@example.com>");
  bool logged = false;
  for (const std::string& t : capture.texts()) logged = logged || t == "Port 6: Could not change CID in state 100";
  EXPECT_TRUE(logged);
  leg->early_dialog = true;
  leg->send_cid(str("\"Dave\" <sip:500@example.com>"), true);
  EXPECT_EQ(requests.size(), 1u);
  // A trunk without identity updates ignores everything.
  requests.clear();
  trunk_table_find_or_add(str("12"));
  leg->trunk_id = str("12");
  leg->send_cid(str("\"Eve\" <sip:600@example.com>"), true);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(to_std(leg->response_pai), "\"Dave\" <sip:500@example.com>");
  trunk_table[str("12")].cid_update = str("true");
  leg->send_cid(str("\"Eve\" <sip:600@example.com>"), true);
  EXPECT_EQ(requests.size(), 1u);
}

}  // namespace
