#include "pbx/registration_history.h"

#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "pbx/user_macs.h"
#include "tests/pbx/call_fixture.h"

namespace call_test {
namespace {

class registration_history_test : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    registration_history.clear();
    now_s = now_ms() / 1000;
  }
  void TearDown() override {
    registration_history.clear();
    call_world::TearDown();
  }
  // An event of account 7 that many seconds ago with that many registrations.
  void event(int64_t ago, int32_t registrations) {
    add_registration_history(7, (now_s - ago) * 1000, registrations > 0, str("UA"), str("udp:1.2.3.4:5060"),
                             str("<sip:7@h>"), registrations);
  }
  std::string json(int32_t window, int32_t gap, const char* mode) {
    return t(registration_history_json(7, window, gap, str(mode)));
  }
  uint64_t now_s = 0;
};

TEST_F(registration_history_test, AnAccountKeepsItsNewest61Events) {
  for (int i = 0; i < 70; ++i) event(70 - i, i);
  ASSERT_EQ(registration_history[7].size(), 61u);
  EXPECT_EQ(registration_history[7].front().registrations, 9);
  EXPECT_EQ(registration_history[7].back().registrations, 69);
}

TEST_F(registration_history_test, EventsAreWrittenAsJson) {
  event(5, 1);
  const std::string time = std::to_string(now_s - 5);
  EXPECT_EQ(json(0, 0, "raw"), "[{\"time\":" + time +
                                   ",\"registered\":true,\"ua\":\"UA\",\"adr\":\"udp:1.2.3.4:5060\",\"contact\":"
                                   "\"<sip:7@h>\",\"registrations\":1}]");
  EXPECT_EQ(t(registration_history_json(8, 3600, 0, str(""))), "[]");
}

TEST_F(registration_history_test, TheFlapFilterHidesShortLosses) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, int32_t>> events;  // seconds ago, registrations
    int32_t gap;
    const char* mode;
    size_t shown;
  } cases[] = {
      {"a 20 s loss under a 30 s gap goes", {{100, 1}, {60, 0}, {40, 1}}, 30, "", 1},
      {"a 40 s loss stays", {{100, 1}, {80, 0}, {40, 1}}, 30, "", 3},
      {"a young loss is hidden", {{100, 1}, {10, 0}}, 30, "", 1},
      {"without gap it shows", {{100, 1}, {10, 0}}, 0, "", 2},
      {"raw shows everything", {{100, 1}, {60, 0}, {40, 1}}, 30, "raw", 3},
      {"the window drops old events", {{5000, 1}, {100, 0}, {50, 1}}, 0, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registration_history.clear();
    for (const auto& [ago, regs] : c.events) event(ago, regs);
    const std::string text = json(c.events.size() == 3 && c.events[0].first == 5000 ? 3600 : 0, c.gap, c.mode);
    size_t count = 0;
    for (size_t p = text.find("\"time\""); p != std::string::npos; p = text.find("\"time\"", p + 1)) ++count;
    EXPECT_EQ(count, c.shown) << text;
  }
}

TEST_F(registration_history_test, SummariesCountTheRegisteredShareOfTheWindow) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, int32_t>> events;
    int32_t window;
    std::string expected;
  } cases[] = {
      {"registered all along", {{7200, 1}}, 3600, "{\"registered\":true,\"total\":3600,\"percent\":100}"},
      {"registered half the window", {{1800, 1}}, 3600, "{\"registered\":false,\"total\":1800,\"percent\":50}"},
      {"just under half rounds down", {{1799, 1}}, 3600, "{\"registered\":false,\"total\":1799,\"percent\":49}"},
      {"lost 600 s ago", {{7200, 1}, {600, 0}}, 3600, "{\"registered\":false,\"total\":3000,\"percent\":83}"},
      {"no history", {}, 3600, "{\"registered\":false,\"total\":0,\"percent\":0}"},
      {"an empty window gives 0 percent", {{0, 1}}, 0, "{\"registered\":true,\"total\":0,\"percent\":0}"},
      {"a negative window gives 0 percent", {{100, 1}}, -5, "{\"registered\":true,\"total\":-5,\"percent\":0}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registration_history.clear();
    for (const auto& [ago, regs] : c.events) event(ago, regs);
    EXPECT_EQ(json(c.window, 0, "summary"), c.expected);
  }
}

TEST_F(registration_history_test, SeveralAccountsAreRegisteredOnlyTogether) {
  const int32_t d = domain();
  const int32_t a = account(d, "41");
  users.set(a, col_users_alias, str::str_int(user_alias.find(col_user_alias_user, str::str_int(a))), false, false);
  add_registration_history(a, (now_s - 7200) * 1000, true, str(), str(), str(), 1);
  resultset set;
  set.push_back(a);
  EXPECT_EQ(t(registration_summary_json(set, 3600, 0)),
            "{\"registered\":true,\"extensions\":{\"41\":{\"registered\":true,\"total\":3600,\"percent\":100}}}");
  set.push_back(7);
  EXPECT_NE(t(registration_summary_json(set, 3600, 0)).find("{\"registered\":false,\"extensions\""), std::string::npos);
  EXPECT_EQ(t(registration_summary_json(resultset(), 3600, 0)), "{\"registered\":true,\"extensions\":{}}");
}

// Asking about accounts that have no events, as the summaries of a group
// do for every member, must not leave an entry behind for each of them.
TEST_F(registration_history_test, QuestionsAboutAccountsWithoutEventsKeepNothing) {
  for (const char* mode : {"raw", "summary", "window"})
    EXPECT_EQ(t(registration_history_json(99, 3600, 0, str(mode))).empty(), false) << mode;
  resultset set;
  set.push_back(98);
  registration_summary_json(set, 3600, 0);
  EXPECT_EQ(registration_history.count(99), 0u);
  EXPECT_EQ(registration_history.count(98), 0u);
  EXPECT_EQ(t(registrations_meminfo()), "{}");
}

TEST_F(registration_history_test, TheMemoryReportNamesOnlyFilledMaps) {
  ASSERT_EQ(user2mac_size(), 0) << "an earlier test left phones in the index";
  EXPECT_EQ(t(registrations_meminfo()), "{}");
  event(1, 1);
  EXPECT_EQ(t(registrations_meminfo()), "{\"reg_histories\":1}");
}

}  // namespace
}  // namespace call_test
