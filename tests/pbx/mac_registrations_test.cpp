#include "pbx/mac_registrations.h"

#include <gtest/gtest.h>

#include "tests/pbx/call_fixture.h"

namespace call_test {
namespace {

class mac_registrations_test : public call_world {
 protected:
  void TearDown() override {
    mac_registrations.clear();
    call_world::TearDown();
  }
};

TEST_F(mac_registrations_test, CheckSyncReachesOnlyRegisteredDevices) {
  EXPECT_FALSE(check_sync_device(str("0004f2aabbcc")));
  EXPECT_FALSE(is_provisional_device(str("0004f2aabbcc")));
  EXPECT_TRUE(posted_down.empty());
  mac_registration& entry = mac_registrations[str("0004f2aabbcc")];
  entry.call_id = "reg@phone";
  entry.user_agent = "Phone/1.0";
  EXPECT_TRUE(is_provisional_device(str("0004f2aabbcc")));
  EXPECT_FALSE(is_provisional_device(str("0004F2AABBCC")));  // exact text
  EXPECT_TRUE(check_sync_device(str("0004f2aabbcc")));
  EXPECT_TRUE(check_sync_device(str("0004f2aabbcc")));  // told again: no memory here
  const std::vector<std::string> sent = posted_kind(53, {19, 149, 15});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "reg@phone||");
}

TEST_F(mac_registrations_test, TheExpiryErasesTheEntry) {
  mac_registration& entry = mac_registrations[str("0004f2aabbcc")];
  arm_mac_registration_expiry(entry, str("0004f2aabbcc"), 40);
  EXPECT_NEAR(entry.expiry.seconds_left(), 40, 1);
  arm_mac_registration_expiry(entry, str("0004f2aabbcc"), 100);  // replaces the pending run
  EXPECT_NEAR(entry.expiry.seconds_left(), 100, 1);
  // The run itself, from the queue: the entry goes with its own timer.
  arm_mac_registration_expiry(entry, str("0004f2aabbcc"), 0);
  ASSERT_FALSE(ctrl_timer_queue.entries.empty());
  while (!ctrl_timer_queue.entries.empty() && is_provisional_device(str("0004f2aabbcc"))) ctrl_timer_queue.next();
  EXPECT_FALSE(is_provisional_device(str("0004f2aabbcc")));
  mac_registration_expired(str("gone"));  // a missing entry is no error
}

}  // namespace
}  // namespace call_test
