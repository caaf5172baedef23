// The SPAM decision on a caller's score word: fixed words, the chains of
// threshold and anonymous score from account to domain to system, the
// equal-counts edge and the log line that names where each figure came from.
#include "pbx/spam_score.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "db/settings/registry.h"
#include "tests/pbx/routing_world.h"
#include "tests/support/log_capture.h"

namespace call_test {
namespace {

class spam_score : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    d = named_domain("example.com");
    queue = ext(d, "800");
    c = call(d, "<sip:+12125551234@example.com>", "<sip:800@example.com>");
    set_registry_value(reg_spam_threshold, str("75"));
    set_registry_value(reg_anonymous_spam_score, str("50"));
  }
  void TearDown() override {
    set_registry_value(reg_spam_threshold, str("75"));
    set_registry_value(reg_anonymous_spam_score, str("50"));
    system_log.level[log_cat_trunk] = 0;
    routing_world::TearDown();
  }
  int32_t d = 0, queue = 0, c = 0;
};

TEST_F(spam_score, WordsAndThresholdChains) {
  struct score_case {
    const char* name;
    const char* score;
    bool with_user;
    const char* user_threshold;
    const char* user_anonymous;
    const char* domain_threshold;
    const char* domain_anonymous;
    const char* system_threshold;
    const char* system_anonymous;
    bool spam;
    const char* log;  // "" for no line
  } cases[] = {
      {"equal counts", "75", true, "", "", "", "", "75", "50", true,
       "Call %c: Considered SPAM because score 75 is higher than system threshold 75"},
      {"just below", "74", true, "", "", "", "", "75", "50", false, ""},
      {"black whatever the threshold", "black", true, "1000", "", "", "", "75", "50", true, ""},
      {"white whatever the threshold", "white", true, "-5", "", "", "", "75", "50", false, ""},
      {"adrbook whatever the threshold", "adrbook", true, "-5", "", "", "", "75", "50", false, ""},
      {"anonymous: system score under the default threshold", "anonymous", true, "", "", "", "", "75", "50",
       false, ""},
      {"anonymous: domain threshold 50", "anonymous", true, "", "", "50", "", "75", "50", true,
       "Call %c: Considered SPAM because score 50 (from system setting for anonymous) is higher than domain "
       "threshold 50"},
      {"anonymous: the user's score first", "anonymous", true, "", "90", "", "10", "75", "50", true,
       "Call %c: Considered SPAM because score 90 (from user setting for anonymous) is higher than system "
       "threshold 75"},
      {"anonymous without owner: the domain's score", "anonymous", false, "", "90", "", "80", "75", "50", true,
       "Call %c: Considered SPAM because score 80 (from domain setting for anonymous) is higher than system "
       "threshold 75"},
      {"anonymous, empty system values: the defaults", "anonymous", false, "", "", "", "", "", "", false, ""},
      {"anonymous, empty system values, low domain threshold", "anonymous", false, "", "", "40", "", "", "",
       true,
       "Call %c: Considered SPAM because score 50 (from default setting for anonymous) is higher than domain "
       "threshold 40"},
      {"user threshold wins", "60", true, "55", "", "90", "", "95", "50", true,
       "Call %c: Considered SPAM because score 60 is higher than user threshold 55"},
      {"user id 0 reads no user value", "60", false, "55", "", "90", "", "95", "50", false, ""},
      {"domain wins over system", "80", true, "", "", "85", "", "10", "50", false, ""},
      {"empty system threshold: default", "75", true, "", "", "", "", "", "50", true,
       "Call %c: Considered SPAM because score 75 is higher than default threshold 75"},
      {"empty word is 0", "", true, "", "", "", "", "75", "50", false, ""},
      {"0 against threshold 0", "0", true, "0", "", "", "", "75", "50", true,
       "Call %c: Considered SPAM because score 0 is higher than user threshold 0"},
      {"other word against negative threshold", "robot", true, "-1", "", "", "", "75", "50", true,
       "Call %c: Considered SPAM because score robot is higher than user threshold -1"},
      {"leading blanks and trailing text", "  80abc", true, "", "", "", "", "75", "50", true,
       "Call %c: Considered SPAM because score   80abc is higher than system threshold 75"},
  };
  for (const score_case& sc : cases) {
    SCOPED_TRACE(sc.name);
    cobjs.set(c, col_cobjs_score, str(sc.score), false, false);
    users.set(queue, col_users_spam_threshold, str(sc.user_threshold), false, false);
    users.set(queue, col_users_anonymous_spam_score, str(sc.user_anonymous), false, false);
    domains.set(d, col_domains_spam_threshold, str(sc.domain_threshold), false, false);
    domains.set(d, col_domains_anonymous_spam_score, str(sc.domain_anonymous), false, false);
    set_registry_value(reg_spam_threshold, str(sc.system_threshold));
    set_registry_value(reg_anonymous_spam_score, str(sc.system_anonymous));
    log_capture log(9);
    system_log.level[log_cat_trunk] = 9;
    EXPECT_EQ(caller_spam_score(c, sc.with_user ? queue : 0, d), sc.spam);
    std::string want = sc.log;
    if (!want.empty()) want.replace(want.find("%c"), 2, n(c));
    const std::vector<std::string> lines = log.texts();
    EXPECT_EQ(lines.empty() ? std::string() : lines.back(), want);
  }
}

TEST_F(spam_score, MissingRowsReadEmpty) {
  set_registry_value(reg_spam_threshold, str("0"));
  EXPECT_TRUE(caller_spam_score(99999, 88888, 77777));  // empty score 0 at threshold 0
  set_registry_value(reg_spam_threshold, str("1"));
  EXPECT_FALSE(caller_spam_score(99999, 88888, 77777));
}

}  // namespace
}  // namespace call_test
