// The rebuild of in-memory state at every load: registration expiries on the
// monotonic clock, the emptied index and volatile cells, the access list and
// the pickup groups.
#include "db/data/runtime_rebuild.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "db/row_file.h"
#include "foundation/ip_address.h"
#include "foundation/time_text.h"
#include "pbx/presence_standin.h"
#include "server/access_list.h"
#include "tests/db/data/load_fixture.h"
#include "tests/support/standin_records.h"

namespace {

using load_test::load_dir;

constexpr uint64_t wall_ms = 1700000000000ull;
constexpr uint64_t mono_ns = 5000000000ull;

// Wall-clock time offset_ms from wall_ms in the stored form "s.mmm".
std::string wall_text(int64_t offset_ms) {
  const int64_t t = static_cast<int64_t>(wall_ms) + offset_ms;
  char text[40];
  snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(t / 1000),
           static_cast<long long>(t % 1000));
  return text;
}

class rebuild : public load_dir {
 protected:
  void SetUp() override {
    load_dir::SetUp();
    register_tables();
  }
};

TEST_F(rebuild, RegistrationsMoveOntoTheMonotonicClockOrGo) {
  const std::string old_date = to_std(time_to_hex(1));
  struct reg_case {
    const char* what;
    std::string date;
    std::string ad;
    bool kept;
    uint64_t left_s;  // for kept rows with a date
  };
  const reg_case cases[] = {
      {"half a second left", old_date, wall_text(500), false, 0},
      {"exactly now", old_date, wall_text(0), false, 0},
      {"a second ago", old_date, wall_text(-1000), false, 0},
      {"an hour ago", old_date, wall_text(-3600000), false, 0},
      {"a day ago", old_date, wall_text(-86400000), false, 0},
      {"no wall-clock expiry", old_date, "", false, 0},
      {"one second left", old_date, wall_text(1000), true, 1},
      {"90 seconds left", old_date, wall_text(90000), true, 90},
      {"90.999 seconds left", old_date, wall_text(90999), true, 90},
      {"no date, expired", "", wall_text(-3600000), true, 0},
      {"no date, no expiry", "", "", true, 0},
  };
  std::vector<int32_t> ids;
  for (const reg_case& c : cases)
    ids.push_back(row(registrations, {{"from", "sip:a@x"}, {"to", "sip:a@x"}, {"date", c.date},
                                      {"ad", c.ad}, {"contact", c.what}}));
  const int32_t index = row(regidx, {{"reg", std::to_string(ids[0])}});

  rebuild_registration_expiry(wall_ms, mono_ns);
  for (size_t k = 0; k < ids.size(); ++k) {
    const reg_case& c = cases[k];
    SCOPED_TRACE(c.what);
    ASSERT_EQ(registrations.row_exists(ids[k]), c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(cell(registrations, ids[k], "ad"), c.ad);
    if (c.date.empty()) {
      EXPECT_EQ(cell(registrations, ids[k], "date"), "");
    } else {
      EXPECT_EQ(cell(registrations, ids[k], "date"),
                to_std(time_to_hex(mono_ns + c.left_s * 1000000000ull)));
      EXPECT_EQ(to_std(load_row_file(registrations, ids[k], str("date"))), c.date)
          << "written without saving";
    }
  }
  EXPECT_FALSE(regidx.row_exists(index)) << "the index rows of a deleted registration go with it";
}

TEST_F(rebuild, VolatileCellsAndTheRegistrationIndexAreEmptied) {
  const int32_t ext = row(extensions, {{"avail", "busy"}, {"extts", "abc"}, {"email_address", "a@x"}});
  const int32_t lone = row(extensions, {{"avail", "away"}, {"extts", "def"}});
  row(users, {{"type", "extensions"}, {"id", std::to_string(ext)}, {"domain", "3"}});
  const int32_t trunk = row(trunks, {{"name", "t"}, {"status", "registered"}});
  row(regidx, {{"reg", "4"}});
  row(regidx, {{"reg", "5"}});

  rebuild_runtime_state();
  EXPECT_EQ(regidx.row_count(), 0);
  for (int32_t id : {ext, lone}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(cell(extensions, id, "avail"), "");
    EXPECT_EQ(cell(extensions, id, "extts"), "");
  }
  EXPECT_EQ(cell(extensions, ext, "email_address"), "a@x");
  EXPECT_EQ(cell(trunks, trunk, "status"), "");
  EXPECT_EQ(to_std(load_row_file(extensions, ext, str("avail"))), "busy") << "not saved";
  EXPECT_EQ(to_std(load_row_file(trunks, trunk, str("status"))), "registered") << "not saved";
}

TEST_F(rebuild, PickupGroupsOfEveryExtensionAccount) {
  const int32_t ext = row(extensions, {});
  const int32_t a = row(users, {{"type", "extensions"}, {"id", std::to_string(ext)}, {"domain", "3"}});
  row(users, {{"type", "attendants"}, {"id", "1"}, {"domain", "3"}});
  const int32_t b = row(users, {{"type", "extensions"}, {"id", "99"}, {"domain", "4"}});
  pickup_group_updates.clear();
  rebuild_runtime_state();
  const std::vector<std::pair<int32_t, int32_t>> want = {{3, a}, {4, b}};
  EXPECT_EQ(pickup_group_updates, want);
}

TEST_F(rebuild, AccessListRowsBecomeManualEntries) {
  const int32_t v4 = row(accesslist, {{"adr", "10.1.2.0"}, {"mask", "24"}, {"type", "true"}});
  const int32_t v6 = row(accesslist, {{"adr", "[2001:db8::]"}, {"mask", "64"}, {"type", "false"}});
  row(accesslist, {{"adr", "192.0.2.7"}, {"mask", "31"}, {"type", "false"}});  // no table of that length
  rebuild_runtime_state();
  ASSERT_EQ(ipv4_manual[7].size(), 1u);  // the /24 table
  EXPECT_EQ(ipv4_manual[7].begin()->second.id, v4);
  ASSERT_EQ(ipv6_manual[2].size(), 1u);  // the /64 table
  EXPECT_EQ(ipv6_manual[2].begin()->second.id, v6);
  EXPECT_EQ(access_check(ip_endpoint(parse_ip_adr(str("10.1.2.99")), 5060), access_sip_udp), 1);
  EXPECT_EQ(access_check(ip_endpoint(parse_ip_adr(str("2001:db8::5")), 5060), access_http), -1);
  EXPECT_EQ(access_check(ip_endpoint(parse_ip_adr(str("192.0.2.7")), 5060), access_http), 0);
}

TEST_F(rebuild, DamagedAccessListRowsAreLeftOut) {
  // Each row alone must add nothing: in particular no garbage may read as
  // 0.0.0.0/0 and block every IPv4 peer.
  const std::vector<std::vector<std::pair<const char*, std::string>>> rows = {
      {{"adr", "not an address"}, {"mask", "0"}, {"type", "false"}},
      {{"adr", ""}, {"mask", "0"}, {"type", "false"}},
      {{"mask", "0"}, {"type", "false"}},
      {{"adr", "10.0.0.1"}, {"mask", ""}, {"type", "false"}},
      {{"adr", "10.0.0.1"}, {"mask", "abc"}, {"type", "false"}},
      {{"adr", "10.0.0.1"}, {"mask", "-8"}, {"type", "false"}},
      {{"adr", "10.0.0.1"}, {"mask", "33"}, {"type", "false"}},
      {{"adr", "10.0.0.1"}, {"mask", "99999999999999999999"}, {"type", "false"}},
      {{"adr", "2001:db8::1"}, {"mask", "129"}, {"type", "false"}},
      {{"adr", "[2001:db8::1"}, {"mask", "0"}, {"type", "false"}},
      {{"adr", "2001:db8:::1"}, {"mask", "0"}, {"type", "false"}},
      {{"adr", "10.0.0.256"}, {"mask", "0"}, {"type", "false"}},
      {{"adr", "10.0.0"}, {"mask", "0"}, {"type", "false"}},
      {{"adr", std::string("10.0.0.1\0", 9)}, {"mask", "0"}, {"type", "false"}},
      {{"adr", "10.0.0.1:5060"}, {"mask", "0"}, {"type", "false"}},
  };
  for (const auto& cells : rows) {
    SCOPED_TRACE(cells.size() > 2 ? cells[0].second + "/" + cells[1].second : "no address");
    access_lists_clear();
    accesslist.clear();
    row(accesslist, cells);
    rebuild_runtime_state();
    for (const manual_map& table : ipv4_manual) EXPECT_TRUE(table.empty());
    for (const manual_map& table : ipv6_manual) EXPECT_TRUE(table.empty());
    EXPECT_EQ(access_check(ip_endpoint(parse_ip_adr(str("192.0.2.1")), 5060), access_sip_udp), 0);
  }
}

}  // namespace
