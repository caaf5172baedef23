// The action URL of a new incoming call: the full variable set of a call,
// the number forms of global, foreign, empty and internal numbers, the trunk
// word, and what reaches the web client (nothing for an empty definition).
#include "pbx/new_call_action_url.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/pbx/routing_world.h"

namespace call_test {
namespace {

std::vector<action_url_request>& sent() {
  static std::vector<action_url_request> requests;
  return requests;
}

class new_call_url : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    sent().clear();
    action_url_observer = [](const action_url_request& r) { sent().push_back(r); };
    d = named_domain("example.com");
    alice = ext(d, "100");
    carrier = row(trunks, {{&col_trunks_name, "Carrier"}, {&col_trunks_domain, n(d)}});
    c = call(d, "\"Ann Lee\" <sip:+12125551234@example.com>;tag=1", "<tel:+4930123>", "abc@host");
    cobjs.set(c, col_cobjs_lang, str("de"), false, false);
    cobjs.set(c, col_cobjs_clip, str("false"), false, false);
    l = leg(c, 0, true, "7");
    legs.set(l, col_legs_source, str("udp:192.0.2.1:5060"), false, false);
  }
  void TearDown() override {
    action_url_observer = nullptr;
    routing_world::TearDown();
  }
  std::map<std::string, std::string> vars(const char* routed, bool loopback, int32_t trunk, int32_t extension) {
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : new_call_variables(c, l, d, str(routed), loopback, trunk, extension))
      out[t(name)] = t(value);
    return out;
  }
  int32_t d = 0, alice = 0, carrier = 0, c = 0, l = 0;
};

TEST_F(new_call_url, variables_of_a_trunk_call) {
  const std::map<std::string, std::string> expected = {
      {"id", n(c)},
      {"callid", "abc@host"},
      {"domain", "example.com"},
      {"lang", "de"},
      {"clip", "false"},
      {"trunk", "Carrier"},
      {"extension", "100"},
      {"source", "udp:192.0.2.1:5060"},
      {"from", "\"Ann Lee\" <sip:+12125551234@example.com>;tag=1"},
      {"from-ani-raw", "+12125551234"},
      {"from-display", "Ann Lee"},
      {"from-ani", "+12125551234"},
      {"from-ani-e164", "12125551234"},
      {"from-ani-nanpa", "2125551234"},
      {"from-ani-plus", "+12125551234"},
      {"from-ani-row", "0012125551234"},
      {"to", "<tel:+4930123>"},
      {"to-ani-raw", "+4930123"},
      {"to-display", ""},
      {"to-ani", "+4930123"},
      {"to-ani-e164", "4930123"},
      {"to-ani-nanpa", "0114930123"},
      {"to-ani-plus", "+4930123"},
      {"to-ani-row", "004930123"},
      {"target", "+4930100"},
      {"target-ani", "+4930100"},
      {"target-ani-e164", "4930100"},
      {"target-ani-nanpa", "0114930100"},
      {"target-ani-plus", "+4930100"},
      {"target-ani-row", "004930100"},
  };
  EXPECT_EQ(vars("+4930100", false, carrier, alice), expected);
}

TEST_F(new_call_url, number_forms_and_trunk_word) {
  struct form_case {
    const char* name;
    const char* routed;
    bool loopback;
    bool trunk;
    bool extension;
    std::vector<std::string> expected;  // target, e164, nanpa, plus, row, trunk, extension
  } cases[] = {
      {"north american", "+12125550000", false, false, false,
       {"+12125550000", "12125550000", "2125550000", "+12125550000", "0012125550000", "", ""}},
      {"empty routed number", "", false, true, true, {"", "", "011", "", "00", "Carrier", "100"}},
      {"internal number loses its first digit", "101", true, false, false,
       {"101", "101", "01101", "101", "0001", "lo", ""}},
      {"loopback whatever trunk is passed", "+4930100", true, true, false,
       {"+4930100", "4930100", "0114930100", "+4930100", "004930100", "lo", ""}},
  };
  for (const form_case& fc : cases) {
    SCOPED_TRACE(fc.name);
    auto v = vars(fc.routed, fc.loopback, fc.trunk ? carrier : 0, fc.extension ? alice : 0);
    EXPECT_EQ(v.size(), 30u);
    EXPECT_EQ((std::vector<std::string>{v["target"], v["target-ani-e164"], v["target-ani-nanpa"],
                                        v["target-ani-plus"], v["target-ani-row"], v["trunk"], v["extension"]}),
              fc.expected);
  }
}

TEST_F(new_call_url, empty_stored_parties_give_empty_values) {
  cobjs.set(c, col_cobjs_from, str(), false, false);
  cobjs.set(c, col_cobjs_to, str("garbage <<<"), false, false);
  auto v = vars("", false, 0, 0);
  EXPECT_EQ(v.size(), 30u);
  EXPECT_EQ(v["from"], "");
  EXPECT_EQ(v["from-ani-raw"], "");
  EXPECT_EQ(v["from-display"], "");
  EXPECT_EQ(v["from-ani-nanpa"], "011");
  EXPECT_EQ(v["to"], "garbage <<<");
}

TEST_F(new_call_url, only_a_definition_sends_and_values_are_encoded) {
  send_new_call_action_url(c, l, d, str(), str("+4930100"), false, carrier, alice);
  EXPECT_TRUE(sent().empty());
  send_new_call_action_url(
      c, l, d, str("{\"url\":\"http://crm.example/new?from={from-display}&to={to-ani-e164}&via={trunk}\"}"),
      str("+4930100"), false, carrier, alice);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].domain, d);
  EXPECT_EQ(t(sent()[0].url), "http://crm.example/new?from=Ann%20Lee&to=4930123&via=Carrier");
}

}  // namespace
}  // namespace call_test
