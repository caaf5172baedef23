#include "db/accounts/account_settings.h"

#include <gtest/gtest.h>

#include "db/accounts/passwords.h"
#include "foundation/clock.h"
#include "foundation/time_text.h"
#include "pbx/call_lookup.h"
#include "pbx/wakeup_elements_standin.h"
#include "system/account_log_standin.h"
#include "tests/db/accounts/account_settings_fixture.h"

using namespace account_settings_test;

namespace {

class account_setting_read : public account_tables {};
class account_setting_write : public account_tables {};

TEST_F(account_setting_read, type_table_first_then_users_row) {
  int32_t ext = make_extension("100");
  int32_t conf = make_account("conferences", &conferences, "800");
  int32_t hunt = make_account("hunts", &hunts, "700");
  int32_t coline = make_account("colines", nullptr, "600");
  int32_t orphan = make_account("conferences", &conferences, "801", false);
  extensions.set(sub_id(ext), s("tagline"), s("Ann"), false, false);
  users.set(ext, s("sani"), s("+15551234"), false, false);
  conferences.set(sub_id(conf), s("type"), s("video"), false, false);
  conferences.set(sub_id(conf), s("name"), s("Board"), false, false);
  users.set(hunt, s("email_cdr"), s("h@example.com"), false, false);
  users.set(coline, s("sani"), s("+15550000"), false, false);
  users.set(orphan, s("email_cdr"), s("o@example.com"), false, false);

  struct row {
    int32_t account;
    const char* column;
    const char* expected;
  } rows[] = {
      {ext, "tagline", "Ann"},         // extensions cell by the sub-id
      {ext, "sani", "+15551234"},         // extensions has no such column: users
      {ext, "type", "extensions"},        // users.type
      {conf, "type", "video"},            // conferences.type wins over users.type
      {conf, "name", "Board"},
      {hunt, "type", "hunts"},
      {hunt, "email_cdr", "h@example.com"},  // users row of a non-extension
      {coline, "sani", "+15550000"},      // colines: users only
      {orphan, "name", ""},               // type row missing: no fall-back to users
      {orphan, "email_cdr", "o@example.com"},
      {ext, "no_such_column", ""},
      {0, "type", ""},
      {9999, "sani", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.column) + " of account " + std::to_string(r.account));
    EXPECT_EQ(t(get_account_setting(r.account, s(r.column))), r.expected);
  }
}

TEST_F(account_setting_read, table_has_column_is_exact) {
  EXPECT_TRUE(table_has_column(extensions, s("pcap")));
  EXPECT_FALSE(table_has_column(extensions, s("PCAP")));
  EXPECT_FALSE(table_has_column(extensions, s("")));
}

TEST_F(account_setting_read, pcap_timed_flag) {
  int32_t ext = make_extension("100");
  int32_t id = sub_id(ext);
  str future = format_time_ms(now_ms() + 60000) + s(" 60");
  str past = format_time_ms(now_ms() - 1000) + s(" 60");
  struct row {
    str cell;
    const char* read;
    bool kept;  // the cell is unchanged by the read
  } rows[] = {
      {s("true"), "true", true},  {s(""), "", true},         {s("false"), "", false},
      {s("yes"), "", false},      {s("TRUE"), "", false},    {future, "true", true},
      {past, "", false},          {s("0.000 60"), "", false}, {s("junk 60"), "", false},
      {format_time_ms(now_ms() + 60000), "", false},  // one word only
  };
  for (const row& r : rows) {
    SCOPED_TRACE(t(r.cell));
    extensions.set(id, s("pcap"), r.cell, false, false);
    EXPECT_EQ(t(get_account_setting(ext, s("pcap"))), r.read);
    EXPECT_EQ(t(extensions.get(id, s("pcap"))), r.kept ? t(r.cell) : "");
  }
}

TEST_F(account_setting_read, languages_fall_back_to_settings_then_en) {
  int32_t ext = make_extension("100");
  ctrl_write_registry(reg_language_audio, s("de"), false);
  ctrl_write_registry(reg_language_tones, s("fr"), false);
  EXPECT_EQ(t(get_domain_audio_language(domain)), "de");
  EXPECT_EQ(t(get_domain_tone_language(domain)), "fr");
  EXPECT_EQ(t(get_account_audio_language(ext, domain)), "de");
  domains.set(domain, s("lang_audio"), s("es"), false, false);
  EXPECT_EQ(t(get_account_audio_language(ext, domain)), "es");
  EXPECT_EQ(t(get_account_audio_language(0, domain)), t(get_domain_audio_language(domain)));
  extensions.set(sub_id(ext), s("lang_audio"), s("nl"), false, false);
  EXPECT_EQ(t(get_account_audio_language(ext, domain)), "nl");
  domains.set(domain, s("lang_audio"), s(""), false, false);
  ctrl_write_registry(reg_language_audio, s(""), false);
  ctrl_write_registry(reg_language_tones, s(""), false);
  EXPECT_EQ(t(get_domain_audio_language(domain)), "en");
  EXPECT_EQ(t(get_domain_tone_language(domain)), "en");
}

TEST_F(account_setting_read, picture_placeholder) {
  int32_t ext = make_extension("100");
  struct row {
    const char* picture;
    const char* url;
  } rows[] = {
      {"http://{x-pre-http}/images/a.png", "http://pbx:8080/images/a.png"},
      {"http://{x-pre-http}/{x-pre-http}", "http://pbx:8080/{x-pre-http}"},
      {"https://cdn.example.com/a.png", "https://cdn.example.com/a.png"},
      {"", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.picture);
    extensions.set(sub_id(ext), s("picture"), s(r.picture), false, false);
    EXPECT_EQ(t(account_picture_url(s("pbx:8080"), ext)), r.url);
  }
  EXPECT_EQ(t(account_picture_html(s("pbx"), ext)), "");
  extensions.set(sub_id(ext), s("picture"), s("http://{x-pre-http}/i.png?a=1&b=\"2\""), false, false);
  EXPECT_EQ(t(account_picture_html(s("pbx"), ext)),
            "<img src=\"http://pbx/i.png?a=1&amp;b=&quot;2&quot;\" class=\"tiny\" "
            "onMouseOver=\"this.className='thumbnail'\" onMouseOut=\"this.className='tiny'\">");
}

TEST_F(account_setting_write, lands_in_the_right_table) {
  int32_t ext = make_extension("100");
  int32_t conf = make_account("conferences", &conferences, "800");
  int32_t coline = make_account("colines", nullptr, "600");
  int32_t no_row = make_account("conferences", &conferences, "801", false);
  EXPECT_EQ(t(set_account_setting(ext, s("tagline"), s("Bob"))), "ok");
  EXPECT_EQ(t(extensions.get(sub_id(ext), s("tagline"))), "Bob");
  EXPECT_EQ(t(set_account_setting(ext, s("sani"), s("+1555"))), "ok");
  EXPECT_EQ(t(users.get(ext, s("sani"))), "+1555");
  EXPECT_EQ(t(set_account_setting(conf, s("type"), s("audio"))), "ok");
  EXPECT_EQ(t(conferences.get(sub_id(conf), s("type"))), "audio");
  EXPECT_EQ(t(users.get(conf, s("type"))), "conferences");
  EXPECT_EQ(t(set_account_setting(conf, s("email_cdr"), s("c@x"))), "ok");
  EXPECT_EQ(t(users.get(conf, s("email_cdr"))), "c@x");
  EXPECT_EQ(t(set_account_setting(coline, s("sani"), s("+1666"))), "ok");
  EXPECT_EQ(t(users.get(coline, s("sani"))), "+1666");
  // A missing type row of a non-extension is created by the write.
  EXPECT_EQ(t(set_account_setting(no_row, s("name"), s("Room"))), "ok");
  EXPECT_EQ(t(get_account_setting(no_row, s("name"))), "Room");

  EXPECT_EQ(t(set_account_setting(ext, s("no_such_column"), s("x"))), "none");
  EXPECT_EQ(t(set_account_setting(0, s("sani"), s("x"))), "none");
  EXPECT_EQ(t(set_account_setting(9999, s("sani"), s("x"))), "none");
  // An extension without its extensions row gets nothing, not even users.
  int32_t broken = make_account("extensions", &extensions, "101", false);
  EXPECT_EQ(t(set_account_setting(broken, s("sani"), s("+1777"))), "none");
  EXPECT_EQ(t(users.get(broken, s("sani"))), "");
  EXPECT_FALSE(extensions.row_exists(sub_id(broken)));
}

TEST_F(account_setting_write, dial_plan_can_be_set_changed_and_cleared) {
  int32_t ext = make_extension("100");
  // Older data may still carry the plan in the extensions cell.
  extensions.set(sub_id(ext), s("dial_plan"), s("3"), false, false);
  EXPECT_EQ(t(get_account_setting(ext, s("dial_plan"))), "3");
  for (const char* value : {"5", "7", "", "9", ""}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(t(set_account_setting(ext, s("dial_plan"), s(value))), "ok");
    EXPECT_EQ(t(get_account_setting(ext, s("dial_plan"))), value);
  }
  EXPECT_EQ(t(extensions.get(sub_id(ext), s("dial_plan"))), "");
  int32_t hunt = make_account("hunts", &hunts, "700");
  EXPECT_EQ(t(set_account_setting(hunt, s("dial_plan"), s("4"))), "ok");
  EXPECT_EQ(t(get_account_setting(hunt, s("dial_plan"))), "4");
  EXPECT_EQ(t(set_account_setting(hunt, s("dial_plan"), s(""))), "ok");
  EXPECT_EQ(t(get_account_setting(hunt, s("dial_plan"))), "");
}

TEST_F(account_setting_write, pcap_is_stored_as_a_timed_flag) {
  int32_t ext = make_extension("100");
  int32_t id = sub_id(ext);
  uint64_t before = now_ms();
  EXPECT_EQ(t(set_account_setting(ext, s("pcap"), s("120"))), "ok");
  str cell = extensions.get(id, s("pcap"));
  EXPECT_EQ(t(cell.field(1, ' ')), "120");
  uint64_t expiry = parse_time_ms(cell.field(0, ' '));
  EXPECT_GE(expiry, before + 120000);
  EXPECT_LE(expiry, now_ms() + 120000);
  EXPECT_EQ(t(get_account_setting(ext, s("pcap"))), "true");
  EXPECT_EQ(t(extensions.get(id, s("pcap"))), t(cell));
  EXPECT_EQ(t(set_account_setting(ext, s("pcap"), s("-5"))), "ok");  // already over
  EXPECT_EQ(t(get_account_setting(ext, s("pcap"))), "");
  EXPECT_EQ(t(extensions.get(id, s("pcap"))), "");
  EXPECT_EQ(t(set_account_setting(ext, s("pcap"), s("true"))), "ok");
  EXPECT_EQ(t(extensions.get(id, s("pcap"))), "true");
  EXPECT_EQ(t(set_account_setting(ext, s("pcap"), s(""))), "ok");
  EXPECT_EQ(t(get_account_setting(ext, s("pcap"))), "");
}

TEST(timed_flag, value_forms) {
  EXPECT_EQ(to_std(capture_setting_for_storage(str("true"))), "true");
  EXPECT_EQ(to_std(capture_setting_for_storage(str(""))), "");
  EXPECT_EQ(to_std(capture_setting_for_storage(str("12x"))), "12x");
  str stored = capture_setting_for_storage(str(" 30"));
  EXPECT_EQ(to_std(stored.field_rest(1, ' ')), "30");
  EXPECT_TRUE(capture_setting_active(stored));
  EXPECT_FALSE(capture_setting_active(capture_setting_for_storage(str("-1"))));
}

TEST_F(account_setting_write, wakeup_is_normalised_and_scheduled) {
  struct row {
    const char* in;
    const char* stored;
  } rows[] = {{"730", "7:30"}, {"0730", "7:30"}, {"07:30", "7:30"}, {"7:5", "7:05"},
              {"12", "12:12"}, {"ab:cd", "0:00"}, {"", ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(to_std(normalize_wakeup_time(s(r.in))), r.stored);
  }
  int32_t ext = make_extension("100");
  EXPECT_EQ(t(set_account_setting(ext, s("wakeup"), s("730"))), "ok");
  EXPECT_EQ(t(get_account_setting(ext, s("wakeup"))), "7:30");
  EXPECT_EQ(wakeup_elements_pending(ext, s("wakeup")), 1);
  EXPECT_EQ(t(set_account_setting(ext, s("wakeup"), s("7:30"))), "ok");
  EXPECT_EQ(wakeup_elements_pending(ext, s("wakeup")), 1);
  EXPECT_EQ(t(set_account_setting(ext, s("wakeup"), s(""))), "ok");
  EXPECT_EQ(wakeup_elements_pending(ext, s("wakeup")), 0);
  EXPECT_EQ(t(get_account_setting(ext, s("wakeup"))), "");
}

TEST_F(account_setting_write, cell_numbers_rebuilt_from_both_lists) {
  int32_t ext = make_extension("100");
  int32_t other = make_extension("101");
  set_account_setting(other, s("cell_in"), s("999"));
  EXPECT_EQ(t(set_account_setting(ext, s("cell_dis"), s("+1(555)123-4567   222"))), "ok");
  EXPECT_EQ(t(set_account_setting(ext, s("cell_in"), s("333"))), "ok");
  resultset mine = cells.select(s("user"), str::str_int(ext));
  std::vector<std::pair<std::string, std::string>> got;
  for (int32_t id : mine) got.emplace_back(t(cells.get(id, s("number"))), t(cells.get(id, s("out"))));
  std::vector<std::pair<std::string, std::string>> want = {
      {"+15551234567", "true"}, {"222", "true"}, {"333", "false"}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(cells.count(s("user"), str::str_int(other)), 1);
}

TEST_F(account_setting_write, agent_login_stores_nothing) {
  int32_t ext = make_extension("100");
  EXPECT_EQ(t(set_account_setting(ext, s("agent_login"), s("TRUE"))), "ok");
  EXPECT_EQ(t(get_account_setting(ext, s("agent_login"))), "");
}

TEST_F(account_setting_write, syslog_captures_device_addresses) {
  int32_t ext = make_extension("100");
  struct reg {
    const char* event;
    const char* adr;
  } regs[] = {{"", "udp:192.0.2.7:5060"}, {"", "tls:2001:db8::1:5061"}, {"presence", "udp:192.0.2.8:5060"},
              {"", "bad"}};
  for (const reg& r : regs) {
    int32_t id = registrations.create_row(false);
    registrations.set(id, s("fuser"), str::str_int(ext), false, false);
    registrations.set(id, s("event"), s(r.event), false, false);
    registrations.set(id, s("adr"), s(r.adr), false, false);
  }
  set_account_setting(ext, s("syslog"), s("true"));
  EXPECT_TRUE(account_log_contains(ext, address_of("192.0.2.7")));
  EXPECT_TRUE(account_log_contains(ext, address_of("2001:db8::1")));
  EXPECT_FALSE(account_log_contains(ext, address_of("192.0.2.8")));
  set_account_setting(ext, s("syslog"), s("false"));
  EXPECT_FALSE(account_log_contains(ext, address_of("192.0.2.7")));
}

}  // namespace
