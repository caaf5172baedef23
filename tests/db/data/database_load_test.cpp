// The database load: the corruption gate, the logging settings it applies,
// the console copy of log lines, and the call state a restart throws away.
#include "db/data/database_load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/row_file.h"
#include "foundation/file_util.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/rates_standin.h"
#include "tests/db/data/load_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using load_test::load_dir;

const char* const valid_pins[] = {"1234", "", "\xc3\xa4\xc3\xb6"};
// A lone continuation byte, an overlong NUL, a surrogate.
const char* const invalid_pins[] = {"\x80" "123", "\xc0\x80", "\xed\xa0\x80"};

void fill_extensions(int32_t rows, int32_t invalid) {
  extensions.clear();
  for (int32_t k = 0; k < rows; ++k) {
    const char* pin = k < invalid ? invalid_pins[k % 3] : valid_pins[k % 3];
    const int32_t id = extensions.create_row(false);
    extensions.set(id, col_extensions_mb_pin, str(pin), false, false);
  }
}

TEST_F(load_dir, CorruptionVerdictIsTheIntegerShareOfUnreadablePins) {
  register_tables();
  extensions.set_persist(false);  // memory is enough for the count
  struct verdict {
    int32_t rows;
    int32_t invalid;
    bool corrupt;
  };
  const verdict cases[] = {
      {0, 0, false},    {1, 0, false},    {1, 1, true},      {2, 1, false}, {3, 2, true},
      {200, 101, false}, {200, 102, true}, {100, 50, false}, {100, 51, true},
  };
  for (const verdict& c : cases) {
    SCOPED_TRACE(std::to_string(c.invalid) + " of " + std::to_string(c.rows));
    fill_extensions(c.rows, c.invalid);
    EXPECT_EQ(database_seems_corrupt(), c.corrupt);
    EXPECT_EQ(pins_seem_corrupt(c.rows, c.invalid), c.corrupt);
  }
  EXPECT_FALSE(pins_seem_corrupt(INT32_MAX, INT32_MAX / 2)) << "no overflow of the percentage";
  EXPECT_TRUE(pins_seem_corrupt(INT32_MAX, INT32_MAX / 2 + 30000000));
}

// PINs stored encrypted that decrypt to invalid UTF-8 stop the load with
// status 1; --ignore-corrupt lets the same files load.
TEST_F(load_dir, UnreadablePinsRefuseTheLoadUnlessIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  load_database();
  for (const char* pin : invalid_pins) {
    const int32_t id = extensions.create_row(false);
    extensions.set(id, col_extensions_mb_pin, str(pin), true, false);
    const std::string file = file_text(to_std(row_file_path(str("extensions"), id)));
    EXPECT_EQ(file.find(pin), std::string::npos) << "stored encrypted";
    EXPECT_EQ(to_std(load_row_file(extensions, id, col_extensions_mb_pin)), pin);
  }
  EXPECT_EXIT(
      {
        dir.remove_at_exit();
        load_database();
      },
      ::testing::ExitedWithCode(1), "");

  ignore_corrupt = true;
  load_database();  // returns
  SUCCEED();
}

// The levels come from the settings file in its own order; PACKETS is
// always 5; log_length and the syslog destination are applied.
TEST_F(load_dir, LogSettingsAreAppliedFromTheSettingsFile) {
  struct level_case {
    const char* setting;
    const char* value;
    int category;
    uint32_t level;
  };
  const level_case cases[] = {
      {"log_event_general", "3", log_cat_general, 3}, {"log_event_sip", "7", log_cat_sip, 7},
      {"log_event_media", "0", log_cat_media, 0},     {"log_event_dns", "9", log_cat_dns, 9},
      {"log_event_acme", "true", log_cat_acme, 5},    {"log_event_rps", "2", log_cat_rps, 2},
      {"log_event_billing", "4", log_cat_bill, 4},    {"log_event_script", "6", log_cat_script, 6},
      {"log_event_csta", "1", log_cat_csta, 1},       {"log_event_crm", "8", log_cat_crm, 8},
      {"log_event_app", "yes", log_cat_app, 0},       {"log_event_email", "2", log_cat_email, 2},
      {"log_event_webserver", "3", log_cat_webserver, 3},
      {"log_event_webclient", "4", log_cat_webclient, 4},
      {"log_event_register", "5", log_cat_register, 5}, {"log_event_snmp", "6", log_cat_snmp, 6},
      {"log_event_ldap", "7", log_cat_ldap, 7},       {"log_event_config", "8", log_cat_config, 8},
      {"log_event_trunk", "9", log_cat_trunk, 9},     {"log_event_soap", "1", log_cat_soap, 1},
      {"log_event_tftp", "2", log_cat_prov, 2},       {"log_event_pstn", "3", log_cat_pstn, 3},
      {"log_event_tls", "4", log_cat_tls, 4},
  };
  std::string elements = "<log_length>250</log_length>";
  for (const level_case& c : cases)
    elements += std::string("<") + c.setting + ">" + c.value + "</" + c.setting + ">";
  write_settings(elements);
  set_log_level(log_cat_packets, str("0"));
  load_database();
  for (const level_case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(log_level_of(c.category), static_cast<int>(c.level));
  }
  EXPECT_EQ(log_level_of(log_cat_packets), 5);
  mutex_guard g(log_mutex, "test");
  EXPECT_EQ(system_log.max_entries, 250);
}

// Without detaching every log line is copied to standard error; detached,
// none is.
TEST_F(load_dir, LogLinesGoToStandardErrorOnlyWithoutDetaching) {
  for (bool detached : {true, false}) {
    SCOPED_TRACE(detached ? "detached" : "foreground");
    set_log_to_console(false);
    daemon_mode = detached;
    load_database();
    log_capture capture(5);
    ::testing::internal::CaptureStderr();
    log_add_message_global(log_cat_general, 1, 0, str("probe of the console copy"), empty_str);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (detached) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find("probe of the console copy\n"), std::string::npos) << err;
    }
  }
}

// The legs of the old run go, and so do the call objects and their
// time-outs; every CO line a leg held is free again, others stay as they are.
TEST_F(load_dir, CallStateOfThePreviousRunIsDiscarded) {
  register_tables();
  const int32_t leg1 = row(legs, {{"domain", "1"}});
  const int32_t leg2 = row(legs, {{"domain", "1"}});
  row(cobjs, {{"domain", "1"}});
  cobj_set_timeout(1, 60000, str("next_stage"), str(), true);
  const int32_t held1 = row(colines, {{"user", "7"}, {"ts", "123"}, {"leg", std::to_string(leg1)}});
  const int32_t held2 = row(colines, {{"user", "8"}, {"ts", "456"}, {"leg", std::to_string(leg2)}});
  const int32_t other = row(colines, {{"user", "9"}, {"ts", "789"}, {"leg", "77"}});

  discard_call_state();
  EXPECT_EQ(legs.row_count(), 0);
  EXPECT_EQ(cobjs.row_count(), 0);
  EXPECT_TRUE(cobj_timeouts.empty());
  for (int32_t line : {held1, held2}) {
    SCOPED_TRACE(line);
    for (const char* column : {"user", "ts", "leg"}) EXPECT_EQ(cell(colines, line, column), "");
    EXPECT_EQ(to_std(load_row_file(colines, line, str("leg"))), "") << "saved";
  }
  EXPECT_EQ(cell(colines, other, "user"), "9");
  EXPECT_EQ(cell(colines, other, "leg"), "77");
}

// Legs and call objects stored by the previous run do not survive a load.
TEST_F(load_dir, StoredLegsAndCallObjectsDoNotSurviveALoad) {
  write_settings("<write_legs_to_fs>true</write_legs_to_fs><write_cobjs_to_fs>true</write_cobjs_to_fs>");
  load_database();
  ASSERT_TRUE(legs.persist);
  ASSERT_TRUE(cobjs.persist);
  const int32_t leg = row(legs, {{"domain", "1"}});
  const int32_t call = row(cobjs, {{"domain", "1"}});
  ASSERT_FALSE(file_text(to_std(row_file_path(str("legs"), leg))).empty());
  load_database();
  EXPECT_EQ(legs.row_count(), 0);
  EXPECT_EQ(cobjs.row_count(), 0);
  EXPECT_TRUE(file_text(to_std(row_file_path(str("legs"), leg))).empty());
  EXPECT_TRUE(file_text(to_std(row_file_path(str("cobjs"), call))).empty());
}

// The rates are loaded from the billing configuration read by this load.
TEST_F(load_dir, RatesComeFromTheLoadedBillingConfiguration) {
  load_database();
  const int32_t config = row(billcfg, {{"name", "standard"}, {"rates", "1 0.05"}});
  rate_texts.clear();
  load_database();
  ASSERT_EQ(rate_texts.count(config), 1u);
  EXPECT_EQ(to_std(rate_texts[config]), "1 0.05");
}

}  // namespace
