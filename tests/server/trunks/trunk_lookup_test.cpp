// Index lookups, display text and the service access fail counters.
#include "server/trunks/trunk_lookup.h"

#include "tests/server/trunks/trunk_fixture.h"

namespace trunk_test {
namespace {

class TrunkLookup : public trunk_fixture {};

TEST_F(TrunkLookup, IndexesAndDisplay) {
  trunk& t = add("12");
  t.name = str("Carrier");
  t.set_line(str("0a0b0c0d"));
  trunk_lines[str("deadbeef")] = str("gone");
  EXPECT_EQ(find_from_index(trunk_lines, str("0a0b0c0d")), trunk_table.find(str("12")));
  EXPECT_EQ(find_from_index(trunk_lines, str("deadbeef")), trunk_table.end());
  EXPECT_EQ(find_from_index(trunk_lines, str("ffffffff")), trunk_table.end());
  EXPECT_EQ(text(trunk_display_text(str("12"))), "Carrier (12)");
  EXPECT_EQ(text(trunk_display_text(str("13"))), "13");
  remove_index_entry(trunk_lines, str("0a0b0c0d"));
  remove_index_entry(trunk_lines, str("never"));
  EXPECT_EQ(trunk_lines.count(str("0a0b0c0d")), 0u);
}

TEST_F(TrunkLookup, FailCounters) {
  trunk& t = add("12");
  for (int i = 0; i < 3; ++i) increase_service_access_fail_count(t.id);
  EXPECT_EQ(get_service_access_fail_count(t.id), 3);
  reset_service_access_fail_count(t.id);
  EXPECT_EQ(get_service_access_fail_count(t.id), 0);
  for (const char* id : {"lo", "99"}) {
    increase_service_access_fail_count(str(id));
    reset_service_access_fail_count(str(id));
    EXPECT_EQ(get_service_access_fail_count(str(id)), 0);
  }
  EXPECT_EQ(trunk_table.size(), 1u);  // "lo" and unknown ids leave nothing behind
}

}  // namespace
}  // namespace trunk_test
