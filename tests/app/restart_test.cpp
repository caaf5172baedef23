#include "app/restart.h"

#include <gtest/gtest.h>

#include "tests/support/down_messages.h"
#include "control_test_util.h"
#include "db/data/database_load.h"
#include "tests/support/temp_dir.h"
#include "pbx/cobj_timeouts.h"

using namespace control_test;

namespace {

// The restart loads the database again from the working directory: the
// test gives it one of its own, set up by a first start.
TEST(SystemRestart, DropsEveryCallAndFreesItsLines) {
  temp_dir dir("restart_");
  ASSERT_TRUE(dir.enter());
  control_side side;
  load_database();
  start_log();
  const str leg("leg");
  const str user("user");
  const int32_t first = legs.create_row(false);
  const int32_t second = legs.create_row(false);
  cobjs.create_row(false);
  cobj_set_timeout(1, 60000, str("next_stage"), str(), true);
  const int32_t held = colines.create_row(false);
  colines.set(held, user, str("alice"), false, false);
  colines.set(held, leg, str::str_int(second), true, false);
  const int32_t other = colines.create_row(false);
  colines.set(other, user, str("bob"), false, false);
  colines.set(other, leg, str::str_int(second + 100), true, false);
  (void)first;
  take_down_messages();

  system_restart();

  EXPECT_EQ(legs.row_count(), 0);
  EXPECT_EQ(cobjs.row_count(), 0);
  EXPECT_TRUE(cobj_timeouts.empty());
  EXPECT_TRUE(colines.get(held, user).empty());
  EXPECT_TRUE(colines.get(held, leg).empty());
  // The load's consistency check then frees (or drops) every other line too,
  // so the line of a leg that never existed is not looked at here.
  (void)other;
  const std::vector<str> posted = take_down_messages();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(soap_text(posted.front()), "49") << "the server side resets its legs";
  EXPECT_TRUE(log_has("Restart"));
}

}  // namespace
