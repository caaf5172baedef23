// The server side's settings copy as the setting messages fill it: values by
// name, the end marker, and the derived state rebuilt after a change.
#include "server/core/server_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "bus/post_configuration.h"
#include "bus/setting_names.h"
#include "bus/soap_message.h"
#include "db/settings/registry.h"
#include "foundation/run_mutexes.h"
#include "server/codec_preference_standin.h"
#include "server/core/kadmel_dispatch.h"
#include "server/media/rtp_destination.h"
#include "server/sip/sip_message.h"
#include "tests/support/test_util.h"

namespace {

int codec_rebuilds = 0;
int multicast_rebuilds = 0;

// Each test runs in a program of its own (one test per run), so the copy
// starts empty and without the end marker.
class ServerSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    single_threaded = false;
    srv_run_mutex.lock("ServerSettings", 1);
    codec_rebuilds = multicast_rebuilds = 0;
    codec_preference_rebuild_observer = [] { codec_rebuilds++; };
    install_down_handlers();
  }
  void TearDown() override {
    codec_preference_rebuild_observer = nullptr;
    multicast_sockets4.clear();
    multicast_sockets6.clear();
    srv_run_mutex.unlock("ServerSettings", 2);
  }
  // A rebuild of the multicast sockets empties their lists: a closed marker
  // socket put at the end of the IPv4 list beforehand is gone after one.
  static void send(const char* name, const char* value) {
    multicast_sockets4.emplace_back();
    kadmel_dispatch(build_setting(str(name), str(value)));
    if (!multicast_sockets4.empty() && !multicast_sockets4.back().is_open())
      multicast_sockets4.pop_back();
    else
      multicast_rebuilds++;
  }
  static std::string read(int index) { return to_std(srv_read_registry(index)); }
};

TEST_F(ServerSettings, EmptyUntilItsMessageThenExactlyItsValue) {
  for (int i : {0, int{reg_log_keep}, int{reg_codec_preference}, 422}) EXPECT_EQ(read(i), "") << i;
  send("log_keep", " 7 ");
  EXPECT_EQ(read(reg_log_keep), " 7 ");
  send("LOG_KEEP", "8");  // names are matched without regard to ASCII case
  EXPECT_EQ(read(reg_log_keep), "8");
  send("notify_count", "");
  EXPECT_EQ(read(reg_notify_count), "");
  EXPECT_EQ(read(-1), "");
  EXPECT_EQ(read(423), "");
}

TEST_F(ServerSettings, MessageFieldsLastValueWinsAndMissingFieldsAreEmpty) {
  kadmel_dispatch(soap_tlv(60, soap_tlv(85, str("sys_name")) + soap_tlv(159, str("a")) +
                                   soap_tlv(159, str("b")) + soap_tlv(7, str("ignored"))));
  EXPECT_EQ(read(reg_sys_name), "b");
  kadmel_dispatch(soap_tlv(60, soap_tlv(85, str("sys_name"))));
  EXPECT_EQ(read(reg_sys_name), "");
}

TEST_F(ServerSettings, UnknownNameChangesNoSlot) {
  send("log_keep", "3");
  for (const char* name : {"no_such_setting", "", "log_keep ", "finishe", "log_keep\xc3\x89"}) {
    send(name, "x");
    for (int i = 0; i < registry_size; i++)
      ASSERT_EQ(read(i), i == reg_log_keep ? "3" : "") << name << " changed " << i;
  }
  EXPECT_FALSE(srv_settings_complete());
}

TEST_F(ServerSettings, NamesAreTheControlSidesNames) {
  for (int i = 0; i < registry_size; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(to_std(get_registry_name(i)), setting_names[i]);
    EXPECT_EQ(find_setting_number(str(setting_names[i])), i);
    EXPECT_EQ(find_setting_number(str(setting_names[i])), find_registry_index(str(setting_names[i])));
  }
  EXPECT_EQ(find_setting_number(str("finished")), registry_no_index);
}

TEST_F(ServerSettings, DerivedStateIsBuiltAtTheEndMarkerAndAfterChangesOnly) {
  send("codec_preference", "0 8");
  send("mcast_ttl", "2");
  EXPECT_EQ(codec_rebuilds, 0) << "before the end marker a setting is only stored";
  EXPECT_EQ(multicast_rebuilds, 0);
  send("finished", "ignored");
  EXPECT_TRUE(srv_settings_complete());
  EXPECT_EQ(codec_rebuilds, 1);
  EXPECT_EQ(multicast_rebuilds, 1);

  struct row {
    const char* name;
    const char* value;
    int codecs;
    int multicast;
  } const steps[] = {
      {"codec_preference", "0 8", 1, 1},    // same value: nothing
      {"codec_preference", "8 0", 2, 1},    // changed
      {"CODEC_PREFERENCE", "8 0", 2, 1},
      {"mcast_ttl", "3", 2, 2},
      {"mcast_addresses", "239.0.0.1", 2, 3},
      {"mcast_addresses", "239.0.0.1", 2, 3},
      {"log_keep", "9", 2, 3},
      {"finished", "true", 3, 4},  // a second end marker builds both again
  };
  for (const row& s : steps) {
    SCOPED_TRACE(std::string(s.name) + "=" + s.value);
    send(s.name, s.value);
    EXPECT_EQ(codec_rebuilds, s.codecs);
    EXPECT_EQ(multicast_rebuilds, s.multicast);
  }
}

TEST_F(ServerSettings, AddressReplacementListIsReadAgainAfterAChange) {
  // Read once while the list is still empty: the table is loaded empty.
  EXPECT_EQ(to_std(sip_ip_representation(str("10.0.0.1"))), "10.0.0.1");
  // Stored before the end marker, the list is in force from the end marker.
  send("ip_replacement_list", "10.0.0.1/pbx.example.com");
  send("finished", "true");
  EXPECT_EQ(to_std(sip_ip_representation(str("10.0.0.1"))), "pbx.example.com");
  send("ip_replacement_list", "10.0.0.1/other.example.com");
  EXPECT_EQ(to_std(sip_ip_representation(str("10.0.0.1"))), "other.example.com");
  send("ip_replacement_list", "");
  EXPECT_EQ(to_std(sip_ip_representation(str("10.0.0.1"))), "10.0.0.1");
}

}  // namespace
