#include "db/accounts/passwords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>

#include "db/accounts/account_settings.h"
#include "foundation/clock.h"
#include "foundation/str_util.h"
#include "foundation/time_text.h"
#include "tests/db/accounts/account_settings_fixture.h"
#include "tests/support/log_capture.h"

using namespace account_settings_test;

namespace {

class password_rules : public account_tables {};

// The digests as a real peer computes them, for every password the tests
// look up (one python run for all of them).
std::string sha256_hex_by_python(const std::string& text) {
  static const char* const words[] = {"Secret-1", "p2", "p5", "x", "new"};
  static std::map<std::string, std::string> digests;
  if (digests.empty()) {
    std::string cmd =
        "python3 -c \"import hashlib,sys\nfor w in sys.argv[1:]: "
        "print(hashlib.sha256(w.encode()).hexdigest())\"";
    for (const char* w : words) cmd += std::string(" '") + w + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return std::string();
    char line[128];
    for (const char* w : words) {
      if (fgets(line, sizeof line, pipe) == nullptr) break;
      std::string out(line);
      while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
      digests[w] = out;
    }
    pclose(pipe);
  }
  auto it = digests.find(text);
  EXPECT_NE(it, digests.end()) << "no reference digest for " << text;
  return it == digests.end() ? std::string() : it->second;
}

// What a strength test answers for a text under each policy.
struct policy_case {
  const char* text;
  bool medium;
  bool high;
  bool other;  // any other policy word, the empty one included
};

void expect_by_policy(bool (*check)(const str&), std::initializer_list<policy_case> cases) {
  for (const char* policy : {"medium", "high", "", "low"}) {
    ctrl_write_registry(reg_password_policy, s(policy), false);
    for (const policy_case& c : cases) {
      SCOPED_TRACE(std::string(policy) + " / " + c.text);
      std::string word(policy);
      bool want = word == "medium" ? c.medium : word == "high" ? c.high : c.other;
      EXPECT_EQ(check(s(c.text)), want);
    }
  }
}

TEST_F(password_rules, password_strength_by_policy) {
  expect_by_policy(check_password_strength,
                   {
                       {"abcdefghij", false, false, true},  // one run: 26
                       {"acegi", true, false, true},         // five letters two apart: 130
                       {"acegikmo", true, true, true},       // eight: 208
                       {"aaaaaaaaaaaa", false, false, true},
                       {"Ab1;Ab1;", true, false, true},      // 2 * (10 + 26 + 26 + 28) = 180
                       {"", false, false, true},
                       {"a c e g", false, false, true},      // blanks count nothing: 104
                       {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false, false, true},
                   });
}

TEST(password_class_score, runs_count_once) {
  const str lower("abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(password_class_score(str("abcdefghij"), lower, 26), 26);
  EXPECT_EQ(password_class_score(str("acegi"), lower, 26), 130);
  EXPECT_EQ(password_class_score(str("aA"), lower, 26), 26);
  // The byte after a run still follows its own predecessor.
  EXPECT_EQ(password_class_score(str("zyx"), lower, 26), 26);
  EXPECT_EQ(password_class_score(str("1a"), lower, 26), 26);
}

TEST_F(password_rules, pin_strength_by_policy) {
  expect_by_policy(check_pin_strength,
                   {
                       {"1234", false, false, true},   // score 3
                       {"1357", true, false, true},    // score 6, too short for high
                       {"135791", true, true, true},   // score 10
                       {"1111", false, false, true},
                       {"13", false, false, true},
                       {"121212", true, false, true},  // score 5
                       {"", false, false, true},
                   });
}

TEST_F(password_rules, history_holds_digests_only) {
  int32_t ext = make_extension("100");
  int32_t id = sub_id(ext);
  ctrl_write_registry(reg_password_history, s("4"), false);
  ctrl_write_registry(reg_password_duration, s(""), false);
  EXPECT_EQ(t(set_account_setting(ext, s("password"), s("Secret-1"))), "ok");
  std::string hist = t(extensions.get(id, s("sip_hist")));
  EXPECT_EQ(hist, sha256_hex_by_python("Secret-1"));
  EXPECT_EQ(hist, t(password_digest_text(s("Secret-1"))));
  EXPECT_EQ(hist.find("Secret"), std::string::npos);
  EXPECT_TRUE(password_in_history(id, s("sip_hist"), s("Secret-1")));
  EXPECT_FALSE(password_in_history(id, s("sip_hist"), s("secret-1")));  // bytes, not case
}

TEST_F(password_rules, reuse_is_refused_and_reported) {
  int32_t ext = make_extension("100");
  int32_t id = sub_id(ext);
  ctrl_write_registry(reg_password_history, s("4"), false);
  ctrl_write_registry(reg_password_duration, s(""), false);
  const char* passwords[] = {"p1", "p2", "p3", "p4", "p5"};
  for (const char* p : passwords) EXPECT_EQ(t(set_account_setting(ext, s("password"), s(p))), "ok");
  std::vector<std::string> entries = to_std(split_to_vector(extensions.get(id, s("sip_hist")), ' '));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], sha256_hex_by_python("p5"));
  EXPECT_EQ(entries[3], sha256_hex_by_python("p2"));
  // p3 is remembered: refused, nothing written, the user named in the log
  // and the password nowhere.
  {
    log_capture log(3);
    EXPECT_EQ(t(set_account_setting(ext, s("password"), s("p3"))), "reused");
    std::vector<log_entry> lines = log.entries();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(t(lines[0].text),
              "SIP password for user 100 was used before, please choose another password");
  }
  EXPECT_EQ(t(extensions.get(id, s("password"))), "p5");
  // The current one is in the history too.
  EXPECT_EQ(t(set_account_setting(ext, s("password"), s("p5"))), "reused");
  // p1 dropped out of the list and may come back.
  EXPECT_EQ(t(set_account_setting(ext, s("password"), s("p1"))), "ok");
  EXPECT_EQ(t(extensions.get(id, s("password"))), "p1");
}

TEST_F(password_rules, history_keep_zero_remembers_nothing) {
  int32_t ext = make_extension("100");
  ctrl_write_registry(reg_password_history, s("0"), false);
  EXPECT_EQ(t(set_account_setting(ext, s("password"), s("a"))), "ok");
  EXPECT_EQ(t(extensions.get(sub_id(ext), s("sip_hist"))), "");
  EXPECT_EQ(t(set_account_setting(ext, s("password"), s("b"))), "ok");
  EXPECT_EQ(t(set_account_setting(ext, s("password"), s("a"))), "ok");
}

TEST_F(password_rules, history_entries_carry_expiry) {
  int32_t ext = make_extension("100");
  int32_t id = sub_id(ext);
  ctrl_write_registry(reg_password_history, s("4"), false);
  ctrl_write_registry(reg_password_duration, s("86400"), false);
  uint64_t before = now_ms();
  add_password_history(id, s("sip_hist"), s("x"));
  str entry = extensions.get(id, s("sip_hist"));
  EXPECT_EQ(t(entry.field(0, '/')), sha256_hex_by_python("x"));
  uint64_t expiry = parse_time_ms(entry.field(1, '/'));
  EXPECT_GE(expiry, before + 86400000);
  EXPECT_LE(expiry, now_ms() + 86400000);
  EXPECT_TRUE(password_in_history(id, s("sip_hist"), s("x")));
  // Garbage in the column is no match and no crash.
  extensions.set(id, s("sip_hist"), s("  / //zz   nothex/1 "), false, false);
  EXPECT_FALSE(password_in_history(id, s("sip_hist"), s("x")));
}

TEST_F(password_rules, web_password_clears_recovery) {
  int32_t ext = make_extension("100");
  int32_t id = sub_id(ext);
  ctrl_write_registry(reg_password_history, s("4"), false);
  extensions.set(id, s("web_pass"), s("old"), false, false);
  extensions.set(id, s("web_recover"), s("token"), false, false);
  // The stored password again, not in the history: nothing changes.
  EXPECT_EQ(t(set_account_setting(ext, s("web_pass"), s("old"))), "ok");
  EXPECT_EQ(t(extensions.get(id, s("web_recover"))), "token");
  EXPECT_EQ(t(set_account_setting(ext, s("web_pass"), s("new"))), "ok");
  EXPECT_EQ(t(extensions.get(id, s("web_recover"))), "");
  EXPECT_EQ(t(extensions.get(id, s("web_hist"))), sha256_hex_by_python("new"));
  EXPECT_EQ(t(set_account_setting(ext, s("web_pass"), s("new"))), "reused");
  EXPECT_EQ(t(extensions.get(id, s("sip_hist"))), "");
}

}  // namespace
