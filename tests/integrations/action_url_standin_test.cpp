// The placeholders of action URLs: values encoded for where they land, the
// default text, unknown names kept, and damaged templates copied without
// harm; descriptions that are not usable send nothing.
#include "integrations/action_url_standin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/escape.h"
#include "foundation/url_encode.h"

namespace {

std::string t(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

str as_is(const str& s) { return s; }

TEST(ActionUrlPlaceholders, Table) {
  const action_variables vars = {{str("a"), str("x y")}, {str("e"), str()}, {str("q"), str("\"}{")}};
  struct placeholder_case {
    const char* text;
    const char* url;   // with URL encoding
    const char* json;  // with JSON escaping
  } cases[] = {
      {"{a}", "x%20y", "x y"},
      {"<{ a }>", "<x%20y>", "<x y>"},
      {"{e/none}|{e}|{a/none}", "none||x%20y", "none||x y"},
      {"{missing}{missing/d}", "{missing}{missing/d}", "{missing}{missing/d}"},
      {"{q}", "%22%7d%7b", "\\\"}{"},
      {"{", "{", "{"},
      {"}{", "}{", "}{"},
      {"{{a}", "{x%20y", "{x y"},
      {"{a", "{a", "{a"},
      {"{a{a}}", "{ax%20y}", "{ax y}"},
      {"{}", "{}", "{}"},
      {"{/}", "{/}", "{/}"},
      {"", "", ""},
  };
  for (const placeholder_case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(t(expand_action_placeholders(str(k.text), vars, url_encode)), k.url);
    EXPECT_EQ(t(expand_action_placeholders(str(k.text), vars, json_escape)), k.json);
  }
  // Arbitrary bytes never break the expansion.
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>((i * 131 + 7) % 256));
  const str out = expand_action_placeholders(str(noise.data(), static_cast<int32_t>(noise.size())), vars, as_is);
  EXPECT_GT(out.length(), 0);
}

TEST(ActionUrlRequests, UnusableDescriptionsSendNothing) {
  static std::vector<std::string> sent;
  sent.clear();
  action_url_observer = [](const action_url_request& r) { sent.push_back(t(r.method) + " " + t(r.url) + "|" + t(r.body)); };
  const action_variables vars = {{str("v"), str("a&b")}};
  for (const char* description : {"", "not json", "{\"url\":\"\"}", "{\"body\":\"{v}\"}", "[1,2]", "{\"url\":"})
    send_action_url(1, str(description), vars);
  EXPECT_TRUE(sent.empty());
  send_action_url(1, str("{\"url\":\"http://h/?v={v}\",\"encoding\":\"url\",\"body\":\"v={v}\"}"), vars);
  send_action_url(1, str("{\"url\":\"http://h/\",\"encoding\":\"xml\",\"body\":\"<v>{v}</v>\",\"method\":\"put\"}"), vars);
  send_action_url(1, str("{\"url\":\"http://h/\",\"encoding\":\"ascii\",\"body\":\"{v}\"}"), vars);
  EXPECT_EQ(sent, (std::vector<std::string>{"POST http://h/?v=a%26b|v=a%26b", "PUT http://h/|<v>a&amp;b</v>",
                                            "POST http://h/|a&b"}));
  action_url_observer = nullptr;
}

}  // namespace
