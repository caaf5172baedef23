#include "server/call_port/ring_tone_header.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/log.h"
#include "foundation/mutex.h"
#include "server/sip/sip_message.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace {

std::string text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

sip_message invite() {
  return sip_message(str("INVITE"), name_addr(str("\"Al\" <sip:40@pbx.example.com;user=phone>;tag=a1")),
                     name_addr(str("<sip:41@office.example.com:5070>")), str("c1"), str("INVITE"));
}

// The names and values of every header the request got, "name: value" each.
std::vector<std::string> headers(const sip_message& m) {
  std::vector<std::string> out;
  for (const sip_header& h : m.headers) out.push_back(text(h.name) + ": " + text(h.value));
  return out;
}

class ring_tone_header : public ::testing::Test {
 protected:
  void TearDown() override { ring_tone_table_replace({}); }
  log_capture capture;
  log_levels levels{{log_cat_sip}, 9};
};

TEST_F(ring_tone_header, first_matching_variant_gives_the_header_of_its_kind) {
  ring_tone_table table;
  table["inside"] = {
      {"^Yealink", 1, "<{http-adr}/ring.wav>;info=inside"},
      {"snom", 2, "Auto"},
      {"", 0, "<http://{ domain }/Bellcore-dr2>"},
  };
  ring_tone_table_replace(table);
  struct row {
    const char* user_agent;
    std::string header;
  } rows[] = {
      {"Yealink SIP-T46S", "Call-Info: <http://a.example/ring.wav>;info=inside"},
      {"yealink sip-t46s", "Call-Info: <http://a.example/ring.wav>;info=inside"},  // case is ignored
      {"Brixa snom D785", "Answer-Mode: Auto"},
      {"Brixa-WebRTC", "Alert-Info: <http://office.example.com/Bellcore-dr2>"},
      {"", "Alert-Info: <http://office.example.com/Bellcore-dr2>"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.user_agent);
    sip_message m = invite();
    add_ring_tone_header(m, str("inside"), str(r.user_agent), str("http://a.example https://b.example"));
    EXPECT_EQ(headers(m), std::vector<std::string>{r.header});
  }
  EXPECT_EQ(capture.count(), 0u);
}

TEST_F(ring_tone_header, empty_text_suppresses_header_and_log_even_when_later_variant_fits) {
  ring_tone_table table;
  table["quiet"] = {{"Polycom", 0, ""}, {"", 0, "<bellcore-dr3>"}};
  ring_tone_table_replace(table);
  sip_message m = invite();
  add_ring_tone_header(m, str("quiet"), str("PolycomVVX-VVX_410"), str());
  EXPECT_TRUE(m.headers.empty());
  EXPECT_EQ(capture.count(), 0u);
}

TEST_F(ring_tone_header, unknown_tone_or_no_matching_variant_logs_once_per_invite) {
  ring_tone_table table;
  table["only-snom"] = {{"snom", 0, "<x>"}};
  ring_tone_table_replace(table);
  for (const char* tone : {"missing", "only-snom"}) {
    SCOPED_TRACE(tone);
    capture.reset();
    sip_message m = invite();
    add_ring_tone_header(m, str(tone), str("Yealink"), str());
    EXPECT_TRUE(m.headers.empty());
    EXPECT_TRUE(has_line(capture, log_cat_sip, 3, "Could not find ringtone in ringtones.xml " + std::string(tone)));
    EXPECT_EQ(capture.count(), 1u);
  }
}

TEST_F(ring_tone_header, placeholders_expand_from_the_invite_and_the_web_addresses) {
  sip_message m = invite();
  std::map<str, str> values{{str("from-uri"), m.from.get_uri().to_string()},
                            {str("to-uri"), m.to.get_uri().to_string()},
                            {str("domain"), str("office.example.com")},
                            {str("http-adr"), str("A")},
                            {str("https-adr"), str()}};
  struct row {
    const char* in;
    const char* out;
  } rows[] = {
      {"{from-uri}", "sip:40@pbx.example.com;user=phone"},
      {"<{ From-URI }>", "<sip:40@pbx.example.com;user=phone>"},
      {"{to-uri}|{domain}", "sip:41@office.example.com:5070|office.example.com"},
      {"{http-adr}/{https-adr}/x", "A//x"},
      {"a{unknown}b{}c", "abc"},
      {"open {brace", "open {brace"},
      {"}{", "}{"},
      {"", ""},
      {"{{domain}}", "}"},  // the first name is "{domain", which is unknown
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(text(expand_ring_tone_text(str(r.in), values)), r.out);
  }
}

TEST_F(ring_tone_header, missing_second_web_address_leaves_https_placeholder_empty) {
  ring_tone_table table;
  table["t"] = {{"", 0, "<{https-adr}/r>;x={http-adr}"}};
  ring_tone_table_replace(table);
  sip_message m = invite();
  add_ring_tone_header(m, str("t"), str("any"), str("http://only"));
  EXPECT_EQ(headers(m), std::vector<std::string>{"Alert-Info: </r>;x=http://only"});
}

// A reader on another thread sees either the old or the new table whole,
// never a mixture, while the control side keeps replacing it.
TEST_F(ring_tone_header, readers_see_whole_tables_while_the_table_is_replaced) {
  auto make = [](const char* value) {
    ring_tone_table t;
    for (int i = 0; i < 8; ++i) t[std::to_string(i)] = {{"", 0, value}};
    return t;
  };
  ring_tone_table_replace(make("a"));
  // Locks (and the pool behind operator new) only lock once threads exist.
  single_threaded = false;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      auto t = ring_tone_table_current();
      std::string first = t->begin()->second[0].text;
      for (const auto& [name, variants] : *t)
        if (variants[0].text != first) ++torn;
    }
  });
  for (int i = 0; i < 2000; ++i) ring_tone_table_replace(make(i % 2 ? "a" : "b"));
  stop = true;
  reader.join();
  single_threaded = true;
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
