#include "db/accounts/domain_log_levels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "tests/support/down_messages.h"
#include "tests/support/test_util.h"

namespace {

// A domain id no other test's log uses; its log state is dropped afterwards.
constexpr int32_t test_domain = 7301;

class domain_log_levels : public ::testing::Test {
 protected:
  void SetUp() override {
    log_delete_domain(test_domain);
    take_down_messages();
    forgotten_sip_log_domains.clear();
    forget_domain_sip_log_hook = [](int32_t domain) { forgotten_sip_log_domains.push_back(domain); };
  }
  void TearDown() override {
    log_delete_domain(test_domain);
    take_down_messages();
    forgotten_sip_log_domains.clear();
    forget_domain_sip_log_hook = nullptr;
  }

  // The domains whose packet-log settings the hook was asked to drop.
  static inline std::vector<int32_t> forgotten_sip_log_domains;

  // A copy of the domain's log state, taken under the log's lock.
  static log_buffer state() {
    mutex_guard g(log_mutex, "domain_log_levels_test");
    const log_buffer& b = domain_log_buffer(test_domain);
    log_buffer copy;
    copy.end_time = b.end_time;
    copy.stopped = b.stopped;
    copy.max_entries = b.max_entries;
    for (int i = 0; i < log_category_count; ++i) copy.level[i] = b.level[i];
    return copy;
  }
  static void preset(int category, const char* level) {
    set_domain_log_level(test_domain, category, str(level));
  }
};

TEST_F(domain_log_levels, every_key_sets_its_category) {
  struct row {
    const char* key;
    int category;
  };
  const row rows[] = {
      {"general", 0}, {"sip", 1},       {"media", 2},      {"app", 3},   {"email", 4},
      {"webserver", 5}, {"register", 6}, {"snmp", 7},      {"trunk", 8}, {"soap", 9},
      {"tftp", 10},   {"webclient", 11}, {"pstn", 12},     {"tls", 13},  {"ldap", 14},
      {"config", 16},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.key);
    log_delete_domain(test_domain);
    set_log_levels(test_domain, from_std(std::string(r.key) + "=7"), false);
    const log_buffer b = state();
    for (int c = 0; c < log_category_count; ++c) EXPECT_EQ(b.level[c], c == r.category ? 7u : 0u) << c;
  }
}

TEST_F(domain_log_levels, mixed_text_of_levels_and_limits) {
  set_domain_log_duration(test_domain, str("600"), false);
  set_log_levels(test_domain, str("sip=9 general=true length=1000 duration=never"), true);
  const log_buffer b = state();
  EXPECT_EQ(b.level[log_cat_sip], 9u);
  EXPECT_EQ(b.level[log_cat_general], 5u);
  EXPECT_EQ(b.max_entries, 500);
  EXPECT_EQ(b.end_time, 0u);
}

TEST_F(domain_log_levels, values_that_are_no_level_give_zero) {
  struct row {
    const char* text;
    uint32_t sip;
  };
  const row rows[] = {
      {"sip=abc", 0}, {"sip", 0},       {"sip=", 0},         {"sip=TRUE", 5},
      {"sip=-3", uint32_t(-3)},         {"sip=4 sip=6", 6}, {"  sip=4   ", 4},
      {"sip=5=6", 0}, {"SIP=4", 9},     {"acme=5", 9},      {"", 9},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    preset(log_cat_sip, "9");
    set_log_levels(test_domain, str(r.text), false);
    EXPECT_EQ(state().level[log_cat_sip], r.sip);
  }
}

TEST_F(domain_log_levels, length_is_capped_and_absent_keys_stay) {
  set_domain_log_length(test_domain, 42);
  preset(log_cat_media, "3");
  set_log_levels(test_domain, str("sip=2"), false);
  EXPECT_EQ(state().max_entries, 42);
  EXPECT_EQ(state().level[log_cat_media], 3u);
  set_log_levels(test_domain, str("length=120"), false);
  EXPECT_EQ(state().max_entries, 120);
  set_log_levels(test_domain, str("length=501"), false);
  EXPECT_EQ(state().max_entries, 500);
  // A negative length would mean no limit at all.
  set_log_levels(test_domain, str("length=-1"), false);
  EXPECT_EQ(state().max_entries, 0);
}

TEST_F(domain_log_levels, duration_ends_the_logging_later) {
  const uint64_t before = now_ms();
  set_log_levels(test_domain, str("duration=3600"), false);
  const uint64_t after = now_ms();
  const log_buffer b = state();
  EXPECT_GE(b.end_time, before + 3600 * 1000);
  EXPECT_LE(b.end_time, after + 3600 * 1000);
  EXPECT_FALSE(b.stopped);
  set_log_levels(test_domain, str("duration="), false);
  EXPECT_EQ(state().end_time, 0u);
  // The flag travels unchanged with the time limit.
  set_log_levels(test_domain, str("duration=60"), true);
  EXPECT_TRUE(state().stopped);
  EXPECT_NE(state().end_time, 0u);
}

TEST_F(domain_log_levels, empty_text_still_drops_cache_and_posts) {
  preset(log_cat_sip, "4");
  set_log_levels(test_domain, str(), false);
  EXPECT_EQ(state().level[log_cat_sip], 4u);
  EXPECT_EQ(forgotten_sip_log_domains, std::vector<int32_t>{test_domain});
  const std::vector<str> posted = take_down_messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(soap_text(posted.back()), "77\t7301\t");
}

TEST_F(domain_log_levels, whole_text_is_posted_once) {
  set_log_levels(test_domain, str("sip=9 watchlist=10.0.0.1 regs=true"), false);
  EXPECT_EQ(forgotten_sip_log_domains, std::vector<int32_t>{test_domain});
  const std::vector<str> posted = take_down_messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(soap_text(posted.back()), "77\t7301\tsip=9 watchlist=10.0.0.1 regs=true");
}

TEST_F(domain_log_levels, without_packet_logging_the_levels_still_apply_and_post) {
  forget_domain_sip_log_hook = nullptr;  // as in a program that runs no packet logging
  set_log_levels(test_domain, str("sip=6"), false);
  EXPECT_EQ(state().level[log_cat_sip], 6u);
  EXPECT_TRUE(forgotten_sip_log_domains.empty());
  const std::vector<str> posted = take_down_messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(soap_text(posted.back()), "77\t7301\tsip=6");
}

TEST_F(domain_log_levels, garbage_text_never_crashes) {
  const char bytes[] = {'=', ' ', '\0', '\xff', 'l', 'e', 'n', 'g', 't', 'h', '=', '-', '9',
                        '\r', '\n', '=', '='};
  for (size_t n = 0; n <= sizeof bytes; ++n)
    set_log_levels(test_domain, str(bytes, static_cast<int32_t>(n)), true);
  set_log_levels(test_domain, str("length=1 duration=abc"), false);
  EXPECT_EQ(state().max_entries, 1);
}

}  // namespace
