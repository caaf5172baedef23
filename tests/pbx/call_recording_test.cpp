// Automatic call recording: the settings that decide it, the file name and
// the requests posted to the server side, and names made from what callers
// send kept inside the recordings folder.
#include "pbx/call_recording.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "bus/soap_tags.h"
#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

class CallRecording : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    d = domain();
    domains.set(d, col_domains_name, str("example.com"), false, false);
    domain_alias.set_persist(false);
    domain_alias.clear();
    row(domain_alias, {{&col_domain_alias_domain, n(d)}, {&col_domain_alias_name, "example.com"}});
    ext = account(d, "123");
    agent = account(d, "124");
    for (int32_t a : {ext, agent})
      users.set(a, str("alias"), str::str_int(user_alias.find(col_user_alias_user, str::str_int(a))), false, false);
  }

  void TearDown() override {
    domain_alias.clear();
    call_world::TearDown();
  }

  int32_t ext_row(int32_t account) { return users.get(account, col_users_id).to_int(); }

  // A call from the caller's name-addr to extension 123 and the leg that rings it.
  int32_t ring(const char* from, int32_t& leg) {
    int32_t c = call(d, from, "<sip:123@example.com>");
    leg = this->leg(c, ext, false, "7");
    legs.set(leg, col_legs_to, str("<sip:123@example.com>"), false, false);
    return c;
  }

  // target|format|prompt of every recording request.
  static std::vector<std::string> requests() {
    return posted_kind(soap_kind_set_recording, {soap_tag_record_target, soap_tag_record_format, soap_tag_prompt_list});
  }

  int32_t d = 0, ext = 0, agent = 0;
  scoped_setting location{reg_record_location, "$r/$o/$a/$d-$t-$i-$n.wav"};
  scoped_setting compress{reg_record_compress, "false"};
  scoped_setting allowed{reg_rec_default_enabled, "true"};
};

TEST_F(CallRecording, SettingsDecide) {
  int32_t acd = account(d, "800", "acds");
  int32_t acd_row = row(acds, {});
  users.set(acd, col_users_id, str::str_int(acd_row), false, false);
  struct {
    const char* what;
    const char* rec_enabled;     // domain
    const char* default_enabled; // system
    const char* ext_cell;        // extensions rec_external
    const char* domain_cell;     // domains rec_external
    bool expected;
  } cases[] = {
      {"domain empty, system off: never", "", "false", "true", "true", false},
      {"domain off beats the account", "false", "true", "true", "true", false},
      {"account false beats domain true", "true", "true", "false", "true", false},
      {"account empty defers to domain", "", "true", "", "true", true},
      {"account other text defers to domain", "true", "true", "yes", "false", false},
      {"account true beats domain empty", "true", "true", "true", "", true},
  };
  for (const auto& c : cases) {
    scoped_setting system{reg_rec_default_enabled, c.default_enabled};
    domains.set(d, col_domains_rec_enabled, str(c.rec_enabled), false, false);
    extensions.set(ext_row(ext), col_extensions_rec_external, str(c.ext_cell), false, false);
    domains.set(d, col_domains_rec_external, str(c.domain_cell), false, false);
    EXPECT_EQ(should_record_call(ext, col_extensions_rec_external, d, col_domains_rec_external), c.expected)
        << c.what;
  }
  // An ACD reads its own rec cell, else the domain's rec_acd.
  domains.set(d, col_domains_rec_enabled, str(), false, false);
  domains.set(d, col_domains_rec_acd, str("true"), false, false);
  EXPECT_TRUE(should_record_call(acd, str("rec"), d, str("rec_acd")));
  acds.set(acd_row, col_acds_rec, str("false"), false, false);
  EXPECT_FALSE(should_record_call(acd, str("rec"), d, str("rec_acd")));
  // A domain without a row counts as allowed.
  EXPECT_FALSE(should_record_call(0, str("rec"), 999, str("rec_acd")));
}

TEST_F(CallRecording, DefaultPatternNamesTheFileAndAsksOnce) {
  connection_table[5].id = 5;
  connection_table[5].protocol = websocket_protocol;
  connection_table[5].user_id = ext;
  connection_table[6].id = 6;
  connection_table[6].protocol = websocket_protocol;
  connection_table[6].user_id = agent;
  int32_t l = 0;
  int32_t c = ring("\"Bob\" <sip:4711@example.com>", l);
  start_call_recording(c, l, ext, str("i"), ext, true);
  start_call_recording(c, l, ext, str("i"), ext, true);  // same second, same file: one request
  std::vector<std::string> got = requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::regex_match(got[0], std::regex(R"(recordings/example\.com/123/\d{8}-\d{6}-i-4711\.wav\|linear\|)")))
      << got[0];
  EXPECT_TRUE(posted_kind(soap_kind_change_record_filename, {soap_tag_record_target}).empty());
  ASSERT_GE(seen().frames.size(), 1u);
  EXPECT_EQ(seen().frames[0], "5 {\"action\":\"rec-start\"}");
  std::string reci = t(legs.get(l, col_legs_reci));
  EXPECT_NE(reci.find("\"filename\":\"" + got[0].substr(0, got[0].find('|')) + "\""), std::string::npos) << reci;
}

TEST_F(CallRecording, FormatAnnouncementAndLateFullName) {
  struct {
    const char* compress;
    const char* rec_message;
    bool announce;
    const char* format;
    const char* prompt;
  } cases[] = {
      {"true", "true", true, "gsm", "bi_recording.wav"},
      {"", "true", false, "linear", ""},
      {"ulaw", "false", true, "ulaw", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    posted_down.clear();
    scoped_setting format{reg_record_compress, c.compress};
    domains.set(d, col_domains_rec_message, str(c.rec_message), false, false);
    int32_t l = 0;
    std::string id = "call-" + std::to_string(++n);
    int32_t call_row = call(d, "<sip:4711@example.com>", "<sip:123@example.com>", id.c_str());
    l = leg(call_row, ext, false, id.c_str());
    start_call_recording(call_row, l, ext, str("o"), 0, c.announce);
    std::vector<std::string> got = requests();
    ASSERT_EQ(got.size(), 1u) << c.compress;
    std::string tail = got[0].substr(got[0].find('|'));
    EXPECT_EQ(tail.substr(0, tail.rfind('|') + 1), std::string("|") + c.format + "|") << got[0];
    EXPECT_NE(tail.substr(tail.rfind('|') + 1).find(c.prompt), std::string::npos) << got[0];
    if (*c.prompt == 0) EXPECT_EQ(tail.substr(tail.rfind('|') + 1), "") << got[0];
  }
  // $k is left out while recording and given with the final name.
  posted_down.clear();
  scoped_setting pattern{reg_record_location, "$r/$k-$l-$c.wav"};
  domains.set(d, col_domains_rec_custid, str("cust7"), false, false);
  int32_t call_row = call(d, "<sip:4711@example.com>", "<sip:123@example.com>", "k");
  int32_t l = leg(call_row, ext, false, "k");
  start_call_recording(call_row, l, ext, str("o"), 0, false);
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].substr(0, requests()[0].find('|')), "recordings/-cid-k-%cmc%.wav");
  EXPECT_EQ(posted_kind(soap_kind_change_record_filename, {soap_tag_record_target}),
            std::vector<std::string>{"recordings/cust7-cid-k-%cmc%.wav"});
}

TEST_F(CallRecording, WhatIsNotRecorded) {
  int32_t l = 0;
  int32_t c = ring("<sip:4711@example.com>", l);
  // A hotel room whose domain does not record rooms.
  extensions.set(ext_row(ext), col_extensions_euse, str("hotel"), false, false);
  start_call_recording(c, l, ext, str("i"), ext, false);
  EXPECT_TRUE(requests().empty());
  domains.set(d, col_domains_roomrec, str("true"), false, false);
  start_call_recording(c, l, ext, str("i"), ext, false);
  EXPECT_EQ(requests().size(), 1u);
  // No pattern: nothing asked and the web clients are not told.
  posted_down.clear();
  seen().frames.clear();
  connection_table[5].protocol = websocket_protocol;
  connection_table[5].user_id = ext;
  scoped_setting none{reg_record_location, ""};
  int32_t l2 = leg(c, ext, false, "8");
  start_call_recording(c, l2, ext, str("i"), ext, false);
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(seen().frames.empty());
  // Unknown call or leg.
  start_call_recording(c + 100, l2, ext, str("i"), ext, false);
  start_call_recording(c, l2 + 100, ext, str("i"), ext, false);
  EXPECT_TRUE(requests().empty());
}

// Values that callers choose never lead the file out of recordings/.
TEST_F(CallRecording, CallerValuesStayInsideRecordings) {
  struct {
    const char* from;
    const char* pattern;
    const char* expected;  // target, or "" when nothing is recorded
  } cases[] = {
      {"<sip:..%2F..%2Fetc%2Fpasswd@example.com>", "$r/$n.wav", "recordings/etcpasswd.wav"},
      {"<sip:a%5C..%5Cb@example.com>", "$r/$n.wav", "recordings/ab.wav"},
      {"<sip:...@example.com>", "$r/$n.wav", "recordings/..wav"},
      {"<sip:x%0d%0ay@example.com>", "$r/$n.wav", "recordings/xy.wav"},
      {"<sip:4711@example.com>", "/tmp/$n.wav", ""},
      {"<sip:4711@example.com>", "$r/../$n.wav", ""},
      {"<sip:4711@example.com>", "$n.wav", ""},
      {"<sip:4711@example.com>", "recordings/", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    posted_down.clear();
    scoped_setting pattern{reg_record_location, c.pattern};
    std::string id = "s" + std::to_string(++n);
    int32_t call_row = call(d, c.from, "<sip:123@example.com>", id.c_str());
    int32_t l = leg(call_row, ext, false, id.c_str());
    start_call_recording(call_row, l, ext, str("i"), 0, false);
    std::vector<std::string> got = requests();
    if (*c.expected == 0) {
      EXPECT_TRUE(got.empty()) << c.pattern;
      EXPECT_TRUE(legs.get(l, col_legs_reci).empty()) << c.pattern;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.from;
    EXPECT_EQ(got[0].substr(0, got[0].find('|')), c.expected) << c.from;
  }
}

TEST(RecordingNames, PartsAndPaths) {
  struct {
    const char* in;
    const char* out;
  } parts[] = {{"a/b\\c", "abc"}, {"..", ""}, {"....", ""}, {".../", "."}, {"a.b", "a.b"}, {"x\x01y\x7f", "xy"}};
  for (const auto& p : parts) EXPECT_EQ(t(recording_name_part(str(p.in))), p.out) << p.in;
  struct {
    const char* path;
    bool safe;
  } paths[] = {{"recordings/a.wav", true},     {"recordings/x/../../a", false}, {"recordings/..", false},
               {"recordings/a..b.wav", true},  {"recordingsx/a", false},        {"/recordings/a", false},
               {"recordings/a\\b", false},      {"recordings/", false},          {"recordings/a\nb", false}};
  for (const auto& p : paths) EXPECT_EQ(recording_path_is_safe(str(p.path)), p.safe) << p.path;
}

}  // namespace
