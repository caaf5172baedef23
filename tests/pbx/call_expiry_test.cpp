// The maximum call duration, connected states and the sweep of legs that
// outlived the longest call: ages around the limit, where the limit comes
// from, the dump logged and written for each removed leg.
#include "pbx/call_expiry.h"

#include <gtest/gtest.h>

#include <string>

#include "db/settings/registry.h"
#include "foundation/file_util.h"
#include "tests/pbx/call_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

constexpr uint64_t now = 1700000000000;  // ms

class CallExpiry : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    saved = ctrl_read_registry(reg_max_call_duration);
  }
  void TearDown() override {
    ctrl_write_registry(reg_max_call_duration, saved, false);
    call_world::TearDown();
  }
  str saved;
  // A leg started age_s seconds before now, in a call of domain d.
  static int32_t leg_aged(int32_t d, int64_t age_s, const char* port) {
    int32_t c = call(d, "<sip:a@h>", "<sip:b@h>", port);
    int32_t l = leg(c, 0, true, port);
    uint64_t start = now - static_cast<uint64_t>(age_s) * 1000;
    legs.set(l, col_legs_start,
             str::format("%d.%03d", fmt_int64(static_cast<int64_t>(start / 1000)),
                         fmt_int(static_cast<int>(start % 1000))),
             true, true);
    return l;
  }
};

TEST_F(CallExpiry, LegsOlderThanTheLimitGo) {
  struct Case {
    const char* name;
    const char* system;
    const char* own;  // the domain's max_call_duration
    int64_t age_s;
    bool removed;
  } cases[] = {
      {"system 3600, just inside", "3600", "", 4199, false},
      {"system 3600, just past", "3600", "", 4201, true},
      {"no maximum: 8 hours inside", "0", "", 28799, false},
      {"no maximum: 8 hours past", "", "", 28801, true},
      {"domain 60 overrides system 3600", "3600", "60", 661, true},
      {"domain 60, inside 660 s", "3600", "60", 659, false},
      {"domain 0 leaves the system value", "3600", "0", 4199, false},
      {"negative domain value leaves the system value", "3600", "-5", 661, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctrl_write_registry(reg_max_call_duration, str(c.system), false);
    int32_t d = domain();
    domains.set(d, col_domains_max_call_duration, str(c.own), true, true);
    int32_t l = leg_aged(d, c.age_s, "20");
    expire_stale_legs_at(now);
    EXPECT_EQ(!legs.row_exists(l), c.removed);
    legs.delete_row(l);
  }
}

TEST_F(CallExpiry, TheDumpIsLoggedAndWrittenAndLegsWithoutStartStay) {
  ctrl_write_registry(reg_max_call_duration, str("60"), false);
  int32_t d = domain();
  int32_t l = leg_aged(d, 7200, "31");
  legs.set(l, col_legs_reci, str("[{\"file\":\"a b.wav\"}]"), true, true);
  legs.set(l, col_legs_codec, str("PCMU/8000"), true, true);
  int32_t c2 = call(d, "<sip:a@h>", "<sip:b@h>", "32");
  int32_t without_start = leg(c2, 0, true, "32");
  std::string dump = t(leg_status_dump(l));
  EXPECT_NE(dump.find("reference: " + t(legs.get(l, col_legs_ref)) + "\r\ncall_id: 31\r\n"), std::string::npos);
  EXPECT_NE(dump.find("\r\ncodec: PCMU/8000\r\n"), std::string::npos);
  EXPECT_NE(dump.find("\r\nrec_info: [{\"file\":\"a b.wav\"}]\r\n"), std::string::npos);
  EXPECT_EQ(dump.substr(dump.size() - 11), "dp_prio: \r\n");
  log_capture log;
  expire_stale_legs_at(now);
  EXPECT_FALSE(legs.row_exists(l));
  EXPECT_TRUE(legs.row_exists(without_start));
  EXPECT_TRUE(log.has("Removing expired call", 0));
  EXPECT_EQ(t(read_file(str::format("expired-%d.txt", fmt_int(l)))), dump);
}

TEST_F(CallExpiry, ConnectedStates) {
  const std::pair<const char*, bool> cases[] = {{"connected", true}, {"holding", true}, {"onhold", true},
                                                {"Connected", false}, {"ringing", false}, {"hold", false},
                                                {"", false}};
  for (const auto& [state, connected] : cases) EXPECT_EQ(is_connected_state(str(state)), connected) << state;
}

}  // namespace
