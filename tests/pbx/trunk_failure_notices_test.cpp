// Trunk failure notices: which response codes count as a failure by the
// trunk's failover word, and the notice that goes out when one does.
#include "pbx/trunk_failure_notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "mail/notification_standin.h"
#include "tests/pbx/call_fixture.h"
#include "web/translate_standin.h"

namespace call_test {
namespace {

std::vector<system_notification>& notices() {
  static std::vector<system_notification> v;
  return v;
}

class trunk_failure : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    notices().clear();
    system_notification_observer = [](const system_notification& m) { notices().push_back(m); };
    d = row(domains, {{&col_domains_name, "pbx.example"}, {&col_domains_lang_web, "de"}});
    tr = row(trunks, {{&col_trunks_name, "carrier"}, {&col_trunks_domain, n(d)}});
    translations = {{str("g/trunk_fail_subj1/de"), str("Trunk")},
                    {str("g/trunk_fail_subj2/de"), str("ausgefallen mit")},
                    {str("g/trunk_fail_body1/de"), str("Der Anruf an")},
                    {str("g/trunk_fail_body2/de"), str("ging auf die naechste Route.")},
                    {str("g/trunk_fail_subj1/en"), str("English")}};
  }
  void TearDown() override {
    system_notification_observer = nullptr;
    translations.clear();
    call_world::TearDown();
  }
  void rule(const char* word) { trunks.set(tr, col_trunks_failover, str(word), false, false); }

  int32_t d = 0, tr = 0;
};

TEST_F(trunk_failure, the_failover_word_decides_which_codes_count) {
  struct {
    const char* rule;
    int32_t code;
    bool counts;
  } cases[] = {
      {"only_5xx", 503, true},     {"only_5xx", 408, true},     {"only_5xx", 500, true},
      {"only_5xx", 404, false},    {"only_5xx", 486, false},    {"only_5xx", 499, false},
      {"except_busy", 486, false}, {"except_busy", 480, true},  {"except_busy", 503, true},
      {"except_busy", 500, true},  {"always", 486, true},       {"always", 500, true},
      {"", 503, false},            {"", 500, false},            {"never", 500, false},
      {"Always", 500, false},      {"only_5xx ", 503, false},   {"except_busy", 200, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + n(c.code));
    rule(c.rule);
    notices().clear();
    EXPECT_EQ(notify_trunk_failure(tr, c.code, str("+4930123"), str()), c.counts);
    // A notice goes out exactly when the failure counts.
    EXPECT_EQ(notices().size(), c.counts ? 1u : 0u);
  }
}

TEST_F(trunk_failure, an_unknown_trunk_never_fails_over) {
  EXPECT_FALSE(notify_trunk_failure(0, 503, str("1"), str()));
  EXPECT_FALSE(notify_trunk_failure(9999, 503, str("1"), str()));
  EXPECT_TRUE(notices().empty());
}

TEST_F(trunk_failure, the_notice_names_trunk_domain_and_code_in_the_domains_language) {
  rule("always");
  ASSERT_TRUE(notify_trunk_failure(tr, 503, str("+4930123"), str()));
  ASSERT_EQ(notices().size(), 1u);
  const system_notification& m = notices()[0];
  EXPECT_EQ(m.domain, d);
  EXPECT_EQ(m.setting, reg_email_trunk_failover);
  EXPECT_EQ(t(m.subject), "Trunk carrier@pbx.example ausgefallen mit 503");
  // An empty detail adds nothing after the wrapped body.
  EXPECT_EQ(t(m.text), "Der Anruf an +4930123 ging auf die naechste Route.\r\n");
  EXPECT_TRUE(m.extra.empty());
}

TEST_F(trunk_failure, a_detail_follows_the_wrapped_body_and_long_bodies_wrap) {
  rule("only_5xx");
  const std::string number(80, '7');
  ASSERT_TRUE(notify_trunk_failure(tr, 500, str(number.c_str()), str("Service Unavailable")));
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_EQ(t(notices()[0].text), "Der Anruf an\r\n" + number + "\r\nging auf die naechste Route.\r\n\r\nService Unavailable");
}

TEST_F(trunk_failure, a_domain_without_a_web_language_gets_the_english_texts) {
  domains.set(d, col_domains_lang_web, str(), false, false);
  rule("always");
  ASSERT_TRUE(notify_trunk_failure(tr, 480, str("1"), str()));
  ASSERT_EQ(notices().size(), 1u);
  // Missing translations come out empty, the rest of the format stays.
  EXPECT_EQ(t(notices()[0].subject), "English carrier@pbx.example  480");
}

}  // namespace
}  // namespace call_test
