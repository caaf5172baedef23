#include "pbx/trunks/co_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "tests/pbx/routing_world.h"

namespace {

using namespace call_test;

class co_lines : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    d = named_domain("a.example");
    setting(reg_seize_timeout, "60");
  }

  // A CO line of the trunk with its line account named `name` (none when
  // the name is empty).
  int32_t line(int32_t trunk, const char* name, const char* type = "") {
    int32_t l = row(colines, {{&col_colines_trunk, n(trunk)}, {&col_colines_type, type}});
    if (*name) {
      int32_t a = ext(d, name, {}, "colines");
      users.set(a, col_users_id, str::str_int(l), false, false);
      accounts.push_back(a);
    }
    return l;
  }

  void seized(int32_t l, const char* user, int64_t seconds_ago) {
    colines.set(l, col_colines_user, str(user), false, false);
    colines.set(l, col_colines_ts, co_line_time_text(now_ns() - static_cast<uint64_t>(seconds_to_ns(1)) *
                                                                       static_cast<uint64_t>(seconds_ago)),
                false, false);
  }

  int32_t d = 0;
  std::vector<int32_t> accounts;
};

TEST_F(co_lines, SeizureExpiresOnlyAfterTheTimeout) {
  struct row_case {
    const char* name;
    const char* ts;        // cell text, or "" with seconds_ago
    int64_t seconds_ago;
    bool freed;
  };
  const row_case cases[] = {
      {"60 s is not more than 60", "", 60, false},
      {"61 s frees", "", 61, true},
      {"just seized", "", 0, false},
      {"empty ts counts as time 0", "-", 0, true},
      {"malformed ts counts as time 0", "123", 0, true},
      {"non-hex ts counts as time 0", "zzzzzzzzzzzzzzzz", 0, true},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t l = line(1, "801");
    seized(l, "7", c.seconds_ago);
    if (*c.ts) colines.set(l, col_colines_ts, str(std::string(c.ts) == "-" ? "" : c.ts), false, false);
    colines.set(l, col_colines_leg, str("12"), false, false);
    seen().dirty.clear();
    EXPECT_EQ(release_co_line_if_expired(l), c.freed);
    EXPECT_EQ(colines.get(l, col_colines_user).empty(), c.freed);
    EXPECT_EQ(colines.get(l, col_colines_ts).empty(), c.freed || std::string(c.ts) == "-");
    EXPECT_EQ(t(colines.get(l, col_colines_leg)), "12");  // a call on the line is not touched
    EXPECT_EQ(seen().dirty, c.freed ? std::vector<int32_t>{accounts.back()} : std::vector<int32_t>{});
  }
}

TEST_F(co_lines, KeepAlivePassFreesOnlyStaleSeizures) {
  int32_t stale = line(1, "801");
  seized(stale, "7", 61);
  int32_t fresh = line(1, "802");
  seized(fresh, "8", 10);
  int32_t busy = line(1, "803");  // occupied by a call, never seized
  colines.set(busy, col_colines_leg, str("5"), false, false);
  int32_t orphan = line(1, "");   // no line account: freed all the same
  seized(orphan, "9", 600);
  process_co_lines();
  EXPECT_TRUE(colines.get(stale, col_colines_user).empty());
  EXPECT_EQ(t(colines.get(fresh, col_colines_user)), "8");
  EXPECT_EQ(t(colines.get(busy, col_colines_leg)), "5");
  EXPECT_TRUE(colines.get(orphan, col_colines_user).empty());
}

TEST_F(co_lines, ListNamesTheLineAccountsOfTheTrunk) {
  str out("old");
  co_line_list(1, out);
  EXPECT_EQ(t(out), "");
  line(1, "801");
  int32_t seized_line = line(1, "802", "i");
  seized(seized_line, "77", 1);  // the seizing user is not listed
  line(2, "901");
  line(1, "");
  line(1, "803", "o");
  co_line_list(1, out);
  EXPECT_EQ(t(out), "801 802:i 803:o");
}

TEST_F(co_lines, OccupyReleaseAndLegEnd) {
  int32_t l = line(1, "801");
  seized(l, "7", 1);
  seen().dirty.clear();
  seize_coline(static_cast<uint32_t>(l), 42);
  EXPECT_EQ(t(colines.get(l, col_colines_leg)), "42");
  EXPECT_TRUE(colines.get(l, col_colines_user).empty());
  EXPECT_TRUE(colines.get(l, col_colines_ts).empty());
  int32_t other = line(1, "802");
  colines.set(other, col_colines_leg, str("43"), false, false);
  release_co_lines_of_leg(42);
  EXPECT_TRUE(colines.get(l, col_colines_leg).empty());
  EXPECT_EQ(t(colines.get(other, col_colines_leg)), "43");
  EXPECT_EQ(seen().dirty, (std::vector<int32_t>{accounts[0], accounts[0]}));

  seized(other, "9", 1);
  release_co_line_of_account(d, str("nosuch"));
  EXPECT_EQ(t(colines.get(other, col_colines_user)), "9");
  release_co_line_of_account(d, str("802"));
  EXPECT_TRUE(colines.get(other, col_colines_user).empty());
  EXPECT_EQ(t(colines.get(other, col_colines_leg)), "43");
}

}  // namespace
