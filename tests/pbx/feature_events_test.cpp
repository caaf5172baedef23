#include "pbx/feature_events.h"

#include <gtest/gtest.h>

#include "db/accounts/account_settings.h"
#include "tests/pbx/routing_world.h"

namespace call_test {
namespace {

class feature_events : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    registrations.set_persist(false);
    registrations.clear();
    extlog.clear();
    d = named_domain("a.com");
    a = ext(d, "41");
    reg = registrations.create_row(false);
    registrations.set(reg, col_registrations_adr, str("udp:192.0.2.7:5060"), false, false);
  }
  void TearDown() override {
    registrations.clear();
    extlog.clear();
    routing_world::TearDown();
  }
  std::string setting_of(const char* name) { return t(get_account_setting(a, str(name))); }
  std::vector<std::string> log_texts() {
    std::vector<std::string> out;
    resultset rows;
    extlog.all_rows(rows);
    for (int32_t row : rows) {
      out.push_back(t(extlog.get(row, str("m"))));
      EXPECT_EQ(extlog.get(row, str("a")), str("udp:192.0.2.7:5060"));
    }
    return out;
  }
  int32_t d = 0, a = 0, reg = 0;
};

str forwarding(const char* type, const char* activate, const char* dn, const char* rings = nullptr) {
  std::string body = "<?xml version=\"1.0\"?><csta:SetForwarding xmlns:csta=\"x\"><csta:forwardingType>";
  body += type;
  body += "</csta:forwardingType>";
  if (activate) body += std::string("<activateForward>") + activate + "</activateForward>";
  body += std::string("<forwardDN>") + dn + "</forwardDN>";
  if (rings) body += std::string("<ringCount>") + rings + "</ringCount>";
  body += "</csta:SetForwarding>";
  return str(body.c_str());
}

TEST_F(feature_events, ForwardingRequestsWriteTheSettingsAndTheLog) {
  struct Case {
    const char* name;
    str body;
    const char* setting;
    const char* value;
    const char* log;
    const char* timeout;
  } cases[] = {
      {"immediate on", forwarding("forwardImmediate", "TRUE", "Ab201"), "cfa", "Ab201",
       "Call forward to Ab201 set from phone", ""},
      {"immediate off", forwarding("forwardImmediate", "false", "201"), "cfa", "", "Call forward cleared from phone",
       ""},
      {"immediate without activation", forwarding("forwardImmediate", nullptr, "201"), "cfa", "",
       "Call forward cleared from phone", ""},
      {"busy on", forwarding("ForwardBusy", "true", "202"), "cfb", "202", "Call forward on busy to 202 set from phone",
       ""},
      {"no answer with rings", forwarding("forwardNoAns", "true", "203", "3"), "cfn", "203",
       "Call forward on no answer to 203 after 15 seconds set from phone", "15"},
      {"no answer without rings", forwarding("forwardNoAns", "true", "204"), "cfn", "204",
       "Call forward on no answer to 204 set from phone", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extlog.clear();
    for (const char* s : {"cfa", "cfb", "cfn", "cfn_timeout"}) set_account_setting(a, str(s), str("old"));
    extlog.clear();
    apply_feature_request(a, reg, c.body);
    EXPECT_EQ(setting_of(c.setting), c.value);
    EXPECT_EQ(log_texts(), std::vector<std::string>{c.log});
    EXPECT_EQ(setting_of("cfn_timeout"), *c.timeout ? c.timeout : "old");
  }
}

TEST_F(feature_events, ForwardingWinsOverDndAndDndReadsTrueOnly) {
  struct Case {
    const char* name;
    const char* body;
    const char* dnd;
    const char* log;
  } cases[] = {
      {"True switches on", "<SetDoNotDisturb><doNotDisturbOn>True</doNotDisturbOn></SetDoNotDisturb>", "true",
       "DND set to true set from phone"},
      {"yes switches off", "<x:SetDoNotDisturb><x:doNotDisturbOn>yes</x:doNotDisturbOn></x:SetDoNotDisturb>", "false",
       "DND set to yes set from phone"},
      {"empty switches off", "<SetDoNotDisturb></SetDoNotDisturb>", "false", "DND set to  set from phone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extlog.clear();
    apply_feature_request(a, reg, str(c.body));
    EXPECT_EQ(setting_of("dnd"), c.dnd);
    EXPECT_EQ(log_texts(), std::vector<std::string>{c.log});
  }
  extlog.clear();
  set_account_setting(a, str("dnd"), str("false"));
  extlog.clear();
  const str both = str("<SetDoNotDisturb><doNotDisturbOn>true</doNotDisturbOn></SetDoNotDisturb>") +
                   forwarding("forwardBusy", "true", "205");
  apply_feature_request(a, reg, both);
  EXPECT_EQ(setting_of("cfb"), "205");
  EXPECT_EQ(setting_of("dnd"), "false");
}

TEST_F(feature_events, DamagedBodiesChangeNothing) {
  set_account_setting(a, str("cfa"), str("keep"));
  extlog.clear();
  const char* bodies[] = {"", "<", "<<<>>>", "<SetForwarding", "<SetForwarding><forwardingType>",
                          "</SetForwarding>", "<SetAgentState><requestedAgentState>notReady</requestedAgentState></SetAgentState>",
                          "<a:b:c/>", "\x01\xff<>&amp;", "<SetForwarding><forwardingType>forwardImmediate"};
  for (const char* b : bodies) apply_feature_request(a, reg, str(b));
  EXPECT_EQ(setting_of("cfa"), "keep");
  EXPECT_TRUE(log_texts().empty());
}

}  // namespace
}  // namespace call_test
