// Night mode: the walk over a domain's conditions and destinations, with
// service flags on and off, "#t", "#n", words that name no flag, empty
// positions, lists of different lengths, and the log line of each decision.
#include "pbx/night_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pbx/routing_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace call_test {
namespace {

class night_mode : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    srvflags.set_persist(false);
    srvflags.clear();
    d = named_domain("example.com");
    flag(d, "day", "true");
    flag(d, "night", "false");
    ext(d, "100");
  }
  void TearDown() override {
    srvflags.clear();
    routing_world::TearDown();
  }
  int32_t flag(int32_t domain, const char* name, const char* state) {
    const int32_t account = ext(domain, name, {}, "srvflags");
    users.set(account, col_users_id, str::str_int(row(srvflags, {{&col_srvflags_state, state}})), false, false);
    return account;
  }
  int32_t d = 0;
};

struct night_case {
  const char* name;
  const char* conditions;
  const char* destinations;
  const char* expected;
  std::vector<std::pair<int, std::string>> lines;  // level, text; exactly these
};

TEST_F(night_mode, first_condition_that_holds_gives_the_cleaned_destination) {
  const night_case cases[] = {
      {"always", "#t", "800", "800", {{7, "Night mode: Redirect all calls to 800"}}},
      {"separators are cleaned", "#t", "(800)-12.3/4", "8001234", {{7, "Night mode: Redirect all calls to 8001234"}}},
      {"active flag before always", "day #t", "801 802", "801", {{7, "Night mode: Goto night service 801"}}},
      {"inactive flag falls to always", "night #t", "801 802", "802", {{7, "Night mode: Redirect all calls to 802"}}},
      {"#n of an inactive flag", "#nnight", "803", "803", {{7, "Night mode: Goto night service 803"}}},
      {"#n of an active flag", "#nday", "803", "", {}},
      {"#n of no flag is silent", "#nnosuch #n100", "803 804", "", {}},
      {"plain words that are no flag", "nosuch 100 #t", "804 805 806", "806",
       {{3, "Night mode: Account nosuch is not a Service Flag"},
        {3, "Night mode: Account 100 is not a Service Flag"},
        {7, "Night mode: Redirect all calls to 806"}}},
      {"conditions beyond the destinations", "100 #t", "805", "",
       {{3, "Night mode: Account 100 is not a Service Flag"}}},
      {"two blanks make an empty position", "nosuch  #t", "806  807", "807",
       {{3, "Night mode: Account nosuch is not a Service Flag"}, {7, "Night mode: Redirect all calls to 807"}}},
      {"empty destination skips its condition", "#t #t", " 808", "808", {{7, "Night mode: Redirect all calls to 808"}}},
      {"account name as destination", "#T", "Night-Box", "night-box",
       {{7, "Night mode: Redirect all calls to night-box"}}},
      {"condition logged in lower case", "NoSuch", "809", "", {{3, "Night mode: Account nosuch is not a Service Flag"}}},
      {"empty settings", "", "", "", {}},
      {"no destinations", "#t", "", "", {}},
  };
  for (const night_case& c : cases) {
    SCOPED_TRACE(c.name);
    log_capture log;
    log_levels levels({log_cat_app}, 9);
    EXPECT_EQ(t(night_mode_destination(d, str(c.conditions), str(c.destinations))), c.expected);
    std::vector<std::pair<int, std::string>> got;
    for (const log_entry& e : log.entries())
      if (static_cast<int>(e.category) == log_cat_app) got.emplace_back(static_cast<int>(e.level), t(e.text));
    EXPECT_EQ(got, c.lines);
  }
}

// A flag of another domain is no flag here: the name is looked up in the
// call's domain only.
TEST_F(night_mode, flags_of_other_domains_do_not_count) {
  const int32_t other = named_domain("other.com");
  flag(other, "holiday", "true");
  log_capture log;
  log_levels levels({log_cat_app}, 9);
  EXPECT_EQ(t(night_mode_destination(d, str("holiday"), str("810"))), "");
  EXPECT_TRUE(has_line(log, log_cat_app, 3, "Night mode: Account holiday is not a Service Flag"));
  EXPECT_EQ(t(night_mode_destination(other, str("holiday"), str("810"))), "810");
}

}  // namespace
}  // namespace call_test
