#include "pbx/call_authentication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/up_handlers.h"
#include "bus/soap_dispatch.h"
#include "bus/call_event_tags.h"
#include "bus/soap_message.h"
#include "pbx/call_control_standin.h"
#include "pbx/caller_identity.h"
#include "tests/pbx/routing_world.h"
#include "tests/support/log_capture.h"
#include "web/http_connection_standin.h"
#include "web/websocket_send_standin.h"

namespace {

using namespace call_test;

const bool up_handlers_ready = (install_up_handlers(), true);

// One incoming INVITE as the server reports it with its authentication
// request.
struct invite {
  const char* trunk = "";
  const char* from = "";
  const char* to = "<sip:50@a.example>";
  const char* request_uri = "sip:50@a.example";
  const char* ppi = "";
  const char* connection = "udp:0";
};

str request_payload(const invite& i) {
  namespace t = soap_tag;
  str p = soap_tlv(t::call_id, str("7")) + soap_tlv(t::from, str(i.from)) + soap_tlv(t::to, str(i.to)) +
          soap_tlv(t::request_target, str(i.request_uri)) + soap_tlv(t::connection, str(i.connection)) +
          soap_tlv(t::transport, str("udp:192.0.2.9:5060"));
  if (*i.trunk) p += soap_tlv(t::trunk, str(i.trunk));
  if (*i.ppi) p += soap_tlv(t::preferred_identity, str(i.ppi));
  return p + soap_tlv(t::body, str("INVITE sip:50@a.example SIP/2.0\r\n\r\n"));
}

// The posted decisions as "tag=value" words; the maximum duration (tag 48)
// only by its tag, since it comes from the duration settings.
std::string decisions() {
  std::string out;
  for (const str& m : posted_down) {
    soap_parsed p = soap_parse(m);
    out += (out.empty() ? "" : " | ") + std::to_string(p.kind) + ":";
    for (const auto& [tag, value] : p.fields) out += " " + std::to_string(tag) + (tag == 48 ? "" : "=" + value);
  }
  return out;
}

class call_authentication : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    a = named_domain("a.example");
    b = named_domain("b.example");
    ext(a, "40", {{"password", "pw40"}});
    ext(a, "41", {{"password", "pw41"}, {"euse", "app"}});
    ext(a, "42", {{"password", "pw42"}, {"euse", "mailbox"}});
    ext(a, "43", {{"password", "pw43"}, {"euse", "noreg"}});
    ext(a, "44", {{"password", "pw44"}, {"auth_adr", "10.0.0.0/8"}});
    ext(a, "45", {}, "hunts");
    ext(b, "+4971112345");
    plain = row(trunks, {{&col_trunks_domain, n(a)}, {&col_trunks_reg_account, "acct"}, {&col_trunks_reg_pass, "tp"}});
    associated = row(trunks, {{&col_trunks_domain, n(b)},
                              {&col_trunks_aadr, "sip:carrier.example"},
                              {&col_trunks_reg_user, "ru"},
                              {&col_trunks_reg_account, "unused"},
                              {&col_trunks_from_source, "pai"}});
    bare = row(trunks, {{&col_trunks_domain, n(a)}});
    connection_table[5].protocol = websocket_protocol;
    connection_table[6].protocol = 1;
  }
  void TearDown() override {
    connection_table.clear();
    routing_world::TearDown();
  }

  std::string admitted(int32_t domain, bool trunk, const char* adr, const char* host, const std::string& pairs) {
    return "64: 19=7 55=true 148=" + std::string(adr) + " 106=" + host + pairs + " 146=" + (trunk ? "true" : "false") +
           " 43=" + n(domain) + " 48";
  }

  int32_t a = 0, b = 0, plain = 0, associated = 0, bare = 0;
};

TEST_F(call_authentication, EveryReportedInviteGetsOneDecision) {
  const std::string refused = "64: 19=7 55=false";
  struct row_case {
    const char* name;
    invite call;
    std::string expected;
  };
  std::string t_plain = n(plain), t_assoc = n(associated), t_bare = n(bare);
  const row_case cases[] = {
      {"extension: challenged with its credentials", {"", "<sip:40@a.example>;tag=1"},
       admitted(a, false, "", "a.example", " 153=40 95=pw40")},
      {"extension with address list", {"", "<sip:44@a.example>"}, admitted(a, false, "10.0.0.0/8", "a.example", " 153=44 95=pw44")},
      {"unknown account", {"", "<sip:99@a.example>"}, refused},
      {"unknown domain", {"", "<sip:40@nowhere.example>"}, refused},
      {"account that is no extension", {"", "<sip:45@a.example>"}, refused},
      {"usage mailbox", {"", "<sip:42@a.example>"}, refused},
      {"usage noreg", {"", "<sip:43@a.example>"}, refused},
      {"usage app over UDP", {"", "<sip:41@a.example>"}, refused},
      {"usage app over plain TCP", {"", "<sip:41@a.example>", "<sip:50@a.example>", "sip:50@a.example", "", "tcp:6"},
       refused},
      {"usage app over a closed connection", {"", "<sip:41@a.example>", "<sip:50@a.example>", "sip:50@a.example", "", "tls:9"},
       refused},
      {"usage app over WebSocket", {"", "<sip:41@a.example>", "<sip:50@a.example>", "sip:50@a.example", "", "tls:5"},
       admitted(a, false, "", "a.example", " 153=41 95=pw41")},
      {"loopback to an owned global number: domain 0, no pairs",
       {"lo", "<sip:0711@c.example>", "<sip:+4971112345@x.example>", "sip:+4971112345@x.example"},
       admitted(0, true, "", "c.example", "")},
      {"loopback to an unowned global number", {"lo", "<sip:1@c.example>", "<sip:+1555@x.example>", "sip:+1555@x"},
       admitted(0, true, "", "c.example", "")},
      {"loopback into a known domain", {"lo", "<sip:1@c.example>", "<sip:50@x.example>", "sip:50@a.example"},
       admitted(0, true, "", "c.example", "")},
      {"loopback into no domain", {"lo", "<sip:1@c.example>", "<sip:50@x.example>", "sip:50@nowhere.example"}, refused},
      {"trunk without associated addresses", {t_plain.c_str(), "<sip:+15551234@carrier.example>"},
       admitted(a, true, "", "carrier.example", " 153=acct 95=tp")},
      {"trunk without registration settings: one empty pair", {t_bare.c_str(), "<sip:+15551234@carrier.example>"},
       admitted(a, true, "", "carrier.example", " 153= 95=")},
      {"trunk without associated addresses: the extension wins", {t_plain.c_str(), "<sip:40@a.example>"},
       admitted(a, false, "", "a.example", " 153=40 95=pw40")},
      {"trunk with associated addresses wins over an extension's identity",
       {t_assoc.c_str(), "<sip:40@a.example>", "<sip:50@a.example>", "sip:50@a.example", "<sip:40@a.example>"},
       admitted(b, true, "", "a.example", " 153=ru 95=")},
      {"identity from P-Preferred-Identity", {"", "<sip:99@a.example>", "<sip:50@a.example>", "sip:50@a.example", "<sip:40@a.example>"},
       admitted(a, false, "", "a.example", " 153=40 95=pw40")},
      {"trunk text that is no row id", {"3x", "<sip:99@a.example>"}, refused},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    posted_down.clear();
    up_handlers[static_cast<size_t>(soap_kind::call_leg_policy_request)](request_payload(c.call));
    EXPECT_EQ(decisions(), c.expected);
  }
}

TEST_F(call_authentication, ExtFieldFromIgnoresTheIdentityHeader) {
  setting(reg_ext_field, "from");
  posted_down.clear();  // the settings copy for the server side
  up_handlers[static_cast<size_t>(soap_kind::call_leg_policy_request)](
      request_payload({"", "<sip:99@a.example>", "<sip:50@a.example>", "sip:50@a.example", "<sip:40@a.example>"}));
  EXPECT_EQ(decisions(), "64: 19=7 55=false");
}

TEST_F(call_authentication, RefusalsAndTrunksAreLogged) {
  log_capture log(9);
  const uint32_t saved_app = system_log.level[log_cat_app];
  system_log.level[log_cat_app] = 9;
  incoming_call_info call;
  decode_incoming_call_info(request_payload({"", "<sip:42@a.example>"}), call);
  authenticate_incoming_call(call);
  decode_incoming_call_info(request_payload({"", "<sip:99@a.example>"}), call);
  authenticate_incoming_call(call);
  std::vector<std::string> lines = log.texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "User 42 is not allowed to place an outbound call"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Received incoming call without trunk information and user has not been found"),
            lines.end());
  system_log.level[log_cat_app] = saved_app;
}

TEST(websocket_connection, OnlyOpenWebSocketConnectionsOfOurs) {
  connection_table[12].protocol = websocket_protocol;
  connection_table[13].protocol = 2;
  const std::pair<const char*, bool> cases[] = {
      {"tcp:12", true}, {"tls:12", true}, {"tcp:13", false}, {"tcp:14", false}, {"udp:12", false}, {"ws:12", false},
      {"", false},      {"tcp:", false},  {"tcp:12a", false}, {"tcp:-12", false}, {"tcp:4294967308", false},
      {"TCP:12", false}, {"tcp:0012", true}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(is_websocket_connection(str(text)), expected);
  }
  connection_table.clear();
}

}  // namespace
