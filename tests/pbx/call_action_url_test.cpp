// The connect action URL of a group call: the variable set with the number
// forms of each header, the two requests (extension first), and caller
// texts that cannot break out of the URL or the JSON body.
#include "pbx/call_action_url.h"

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

class call_action_url : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    sent().clear();
    action_url_observer = [](const action_url_request& r) { sent().push_back(r); };
    d = named_domain("example.com");
    agent = ext(d, "100");
    queue = ext(d, "800");
    c = call(d, "\"Ann Lee\" <sip:+12125551234@example.com>;tag=1", "<tel:+4930123>", "abc@host");
    cobjs.set(c, col_cobjs_ofrom, str("<sip:2125551234@carrier.example>"), false, false);
    cobjs.set(c, col_cobjs_oto, str("<sip:55@example.com>"), false, false);
    cobjs.set(c, col_cobjs_lang, str("de"), false, false);
    cobjs.set(c, col_cobjs_clip, str("true"), false, false);
  }
  void TearDown() override {
    action_url_observer = nullptr;
    routing_world::TearDown();
  }
  std::map<std::string, std::string> vars(uint32_t cobj, uint32_t group, uint32_t extension) {
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : call_action_variables(cobj, d, group, extension)) out[t(name)] = t(value);
    return out;
  }
  int32_t d = 0, agent = 0, queue = 0, c = 0;
};

TEST_F(call_action_url, VariablesOfAGroupCall) {
  const std::map<std::string, std::string> expected = {
      {"id", n(c)},
      {"callid", "abc@host"},
      {"domain", "example.com"},
      {"lang", "de"},
      {"clip", "true"},
      {"group", "800"},
      {"extension", "100"},
      {"from", "\"Ann Lee\" <sip:+12125551234@example.com>;tag=1"},
      {"from-ani-raw", "+12125551234"},
      {"from-ani", "+12125551234"},
      {"from-ani-e164", "12125551234"},
      {"from-ani-nanpa", "2125551234"},
      {"from-ani-plus", "+12125551234"},
      {"from-ani-row", "0012125551234"},
      {"from-display", "Ann Lee"},
      {"to", "<tel:+4930123>"},
      {"to-ani-raw", "+4930123"},
      {"to-ani", "+4930123"},
      {"to-ani-e164", "4930123"},
      {"to-ani-nanpa", "0114930123"},
      {"to-ani-plus", "+4930123"},
      {"to-ani-row", "004930123"},
      {"to-display", ""},
      // A number that stays without "+" passes through every form.
      {"orig-from", "<sip:2125551234@carrier.example>"},
      {"orig-from-ani-raw", "2125551234"},
      {"orig-from-ani", "2125551234"},
      {"orig-from-ani-e164", "2125551234"},
      {"orig-from-ani-nanpa", "2125551234"},
      {"orig-from-ani-plus", "2125551234"},
      {"orig-from-ani-row", "2125551234"},
      {"orig-from-display", ""},
      // A short internal number likewise.
      {"orig-to", "<sip:55@example.com>"},
      {"orig-to-ani-raw", "55"},
      {"orig-to-ani", "55"},
      {"orig-to-ani-e164", "55"},
      {"orig-to-ani-nanpa", "55"},
      {"orig-to-ani-plus", "55"},
      {"orig-to-ani-row", "55"},
      {"orig-to-display", ""},
  };
  EXPECT_EQ(vars(c, queue, agent), expected);
}

TEST_F(call_action_url, MissingRowsAndAnonymousCallersGiveEmptyValues) {
  cobjs.set(c, col_cobjs_from, str("\"Anonymous\" <sip:anonymous.invalid>"), false, false);
  auto v = vars(c, 0, 9999);
  EXPECT_EQ(v.size(), 39u);
  EXPECT_EQ(v["group"], "");
  EXPECT_EQ(v["extension"], "");
  for (const char* name : {"from-ani-raw", "from-ani", "from-ani-e164", "from-ani-nanpa", "from-ani-plus",
                           "from-ani-row"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(v[name], "");
  }
  EXPECT_EQ(v["from-display"], "Anonymous");

  auto none = vars(77777, queue, agent);
  EXPECT_EQ(none.size(), 39u);
  EXPECT_EQ(none["id"], "77777");
  EXPECT_EQ(none["from"], "");
  EXPECT_EQ(none["callid"], "");
  EXPECT_EQ(none["to-ani-row"], "");
}

TEST_F(call_action_url, ExtensionFirstThenDomainAndEmptyActionsSendNothing) {
  const str agent_action("{\"url\":\"http://127.0.0.1:8080/agent?c={id}\"}");
  const str domain_action("{\"url\":\"http://127.0.0.1:8080/domain?x={extension}\"}");
  struct send_case {
    const char* name;
    bool agent_set;
    bool domain_set;
    std::vector<std::string> urls;
  } cases[] = {
      {"both: the extension's first", true, true,
       {"http://127.0.0.1:8080/agent?c=" + n(c), "http://127.0.0.1:8080/domain?x=100"}},
      {"domain only", false, true, {"http://127.0.0.1:8080/domain?x=100"}},
      {"extension only", true, false, {"http://127.0.0.1:8080/agent?c=" + n(c)}},
      {"neither", false, false, {}},
  };
  for (const send_case& sc : cases) {
    SCOPED_TRACE(sc.name);
    users.set(agent, col_users_acturl_connect, sc.agent_set ? agent_action : str(), true, true);
    domains.set(d, col_domains_acturl_connect, sc.domain_set ? domain_action : str(), true, true);
    sent().clear();
    send_call_action_url(c, d, queue, agent);
    std::vector<std::string> urls;
    for (const action_url_request& r : sent()) urls.push_back(t(r.url));
    EXPECT_EQ(urls, sc.urls);
  }
}

// A caller's display name with "&", quotes and "/" stays one value: it is
// URL-encoded in the URL and escaped in a JSON body.
TEST_F(call_action_url, CallerTextsAreEncodedWhereTheyLand) {
  cobjs.set(c, col_cobjs_from, str("\"A&B \\\"Q\\\" / C\" <sip:+12125551234@example.com>;tag=1"), false, false);
  domains.set(d, col_domains_acturl_connect,
              str("{\"url\":\"http://127.0.0.1:8080/connect?name={from-display}&n={from-ani-e164}\","
                  "\"body\":\"{\\\"name\\\":\\\"{from-display}\\\",\\\"from\\\":\\\"{from}\\\"}\","
                  "\"encoding\":\"json\"}"),
              true, true);
  send_call_action_url(c, d, queue, 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(t(sent()[0].url), "http://127.0.0.1:8080/connect?name=A%26B%20%22Q%22%20%2f%20C&n=12125551234");
  EXPECT_EQ(t(sent()[0].body),
            "{\"name\":\"A&B \\\"Q\\\" / C\",\"from\":\"\\\"A&B \\\\\\\"Q\\\\\\\" / C\\\" "
            "<sip:+12125551234@example.com>;tag=1\"}");
  EXPECT_EQ(t(sent()[0].method), "POST");
}

}  // namespace
}  // namespace call_test
