// The server side's dispatcher, the lookup of a leg by its call-id text and
// the pairing of repeated names and values.
#include "server/core/kadmel_dispatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

namespace {

std::vector<std::string> calls;

template <int kind>
void record(const str& payload) {
  calls.push_back(std::to_string(kind) + ":" + to_std(payload));
}

class KadmelDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    saved.assign(std::begin(down_handlers), std::end(down_handlers));
    for (down_handler& h : down_handlers) h = nullptr;
    down_handlers[soap_kind_setting] = record<60>;
    down_handlers[soap_kind_start_dialog_set] = record<78>;
    down_handlers[soap_kind_add_fax_page] = record<85>;
    down_handlers[soap_kind_call_response] = record<22>;  // an up kind: never called
  }
  void TearDown() override { std::copy(saved.begin(), saved.end(), std::begin(down_handlers)); }
  std::vector<down_handler> saved;
};

TEST_F(KadmelDispatch, Messages) {
  struct row {
    const char* name;
    str message;
    bool result;
    std::vector<std::string> calls;
  } const cases[] = {
      {"empty", str(), false, {}},
      {"setting then start dialog", soap_tlv(60, str("s")) + soap_tlv(78, str("d")), true, {"60:s", "78:d"}},
      {"start dialog without a handler still counts", soap_tlv(78, str()), true, {"78:"}},
      {"up kind 22 skipped", soap_tlv(22, str("r")), false, {}},
      {"fax page going down", soap_tlv(85, str("page")), false, {"85:page"}},
      {"unknown kind then a known one", soap_tlv(200, str("?")) + soap_tlv(60, str("v")), false, {"60:v"}},
      {"cut field ends the walk", soap_tlv(60, str("a")) + str("\x3c\x00\x01\x00" "b", 5), false,
       {"60:a", "60:b"}},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    EXPECT_EQ(kadmel_dispatch(c.message), c.result);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(KadmelDispatch, InstalledTableHasHandlersOnlyForDownKinds) {
  for (down_handler& h : down_handlers) h = nullptr;
  install_down_handlers();
  for (int kind = 0; kind < 256; kind++) {
    if (!down_handlers[kind]) continue;
    EXPECT_TRUE(soap_kind_goes_down(kind)) << kind;
  }
  for (int32_t kind : {soap_kind_replicate_domains, soap_kind_setting, soap_kind_set_listener,
                       soap_kind_sip_filter, soap_kind_update_socket})
    EXPECT_NE(down_handlers[kind], nullptr) << kind;
}

TEST_F(KadmelDispatch, GarbageNeverCrashes) {
  std::mt19937 random(11);
  for (int round = 0; round < 2000; round++) {
    std::string bytes(random() % 64, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    calls.clear();
    kadmel_dispatch(from_std(bytes));
    for (const std::string& call : calls) EXPECT_NE(call.substr(0, 3), "22:");
  }
}

// Slots 0, 5, 1023 in use; "42abc@pbx" a Call-ID of slot 5 that starts with
// digits; "gone@pbx" a Call-ID whose slot is free.
class LookupIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    single_threaded = false;
    srv_run_mutex.lock("LookupIndex", 1);
    for (int32_t i : {0, 5, 1023}) call_port_at(i)->port_index = i;
    callid_ports.emplace(str("42abc@pbx"), 5);
    callid_ports.emplace(str("7"), 1023);  // a Call-ID that is a number wins over the number
    callid_ports.emplace(str("gone@pbx"), 9);
    saved_level = system_log.level[log_cat_sip];
    system_log.level[log_cat_sip] = 7;
  }
  void TearDown() override {
    for (int32_t i : {0, 5, 1023}) call_port_at(i)->port_index = -1;
    callid_ports.clear();
    system_log.level[log_cat_sip] = saved_level;
    srv_run_mutex.unlock("LookupIndex", 2);
  }
  log_capture log;
  uint32_t saved_level = 0;
};

TEST_F(LookupIndex, Names) {
  struct row {
    const char* name;
    int32_t index;
    int32_t logged;  // the index in the log line; -2 when no line
  } const cases[] = {
      {"5", 5, -2},          {"0", 0, -2},           {"1023", 1023, -2},
      {" 5 ", 5, -2},        {"\t5", 5, -2},         {"6", -1, 6},
      {"1024", -1, 1024},    {"-1", -1, -1},         {"42abc@pbx", 5, -2},
      {"7", 1023, -2},       {"gone@pbx", -1, 9},    {"nobody@pbx", -1, -1},
      {"", -1, -1},          {"5x", -1, -1},         {"- 5", -1, -1},
      {"4294967301", -1, -1}, {"99999999999999999999", -1, -1},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.name);
    log.reset();
    EXPECT_EQ(lookup_index(str(c.name)), c.index);
    if (c.logged == -2) {
      EXPECT_EQ(log.count(), 0u);
    } else {
      EXPECT_TRUE(log.has("lookup_index error: Call port index is " + std::to_string(c.logged)))
          << (log.count() ? log.texts().back() : std::string("no line"));
    }
  }
}

TEST_F(LookupIndex, NoLineBelowSipLevelSeven) {
  system_log.level[log_cat_sip] = 6;
  EXPECT_EQ(lookup_index(str("6")), -1);
  EXPECT_EQ(log.count(), 0u);
}

TEST(ZipPairs, PairsByPositionAndReplacesTheList) {
  struct row {
    const char* name;
    std::vector<str> names;
    std::vector<str> values;
    size_t pairs;
  } const cases[] = {
      {"three names, two values", {str("a"), str("b"), str("c")}, {str("1"), str("2")}, 2},
      {"no values", {str("a")}, {}, 0},
      {"no names", {}, {str("1")}, 0},
      {"equal", {str("a"), str("b")}, {str("1"), str("2")}, 2},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.name);
    str_pairs pairs = {{str("old"), str("pair")}};
    zip_pairs(pairs, c.names, c.values);
    ASSERT_EQ(pairs.size(), c.pairs);
    for (size_t i = 0; i < pairs.size(); i++) {
      EXPECT_EQ(pairs[i].first, c.names[i]);
      EXPECT_EQ(pairs[i].second, c.values[i]);
    }
  }
}

}  // namespace
