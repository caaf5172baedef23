#include <gtest/gtest.h>

#include <vector>

#include "db/accounts/account_actions.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/extension_reset.h"
#include "tests/db/accounts/account_removal_fixture.h"
#include "web/http_connection_standin.h"
#include "web/web_session_standin.h"

namespace {

using account_removal_test::account_tables;

class extension_reset : public account_tables {
 protected:
  void SetUp() override {
    account_tables::SetUp();
    domain = add_domain({"example.com"});
    ext = add_account(domain, "extensions", {"41"});
    a = str::str_int(ext);
    row = settings_row(ext);
    for (const auto& [column, value] :
         std::vector<std::pair<const char*, const char*>>{{"password", "Sip-Pass-9431"},
                                                          {"web_pass", "Web-Pass-7710"},
                                                          {"ldap_pass", "Ldap-Pass-5521"},
                                                          {"mb_pin", "73914"},
                                                          {"euse", "hotel"},
                                                          {"max_regs", "3"},
                                                          {"first_name", "Guest"},
                                                          {"personal_greetings", "busy away"}})
      extensions.set(row, column, value, false, false);
    add_row(messages, {{"user", a}, {"filename", "recordings/msg1.wav"}});
    add_row(messages, {{"user", a}, {"filename", "recordings/msg2.wav"},
                       {"mp3", "recordings/msg2.mp3"}});
    add_row(adrbook, {{"user", a}});
    add_row(fcmregs, {{"user", a}});
    add_row(apptokens, {{"user", a}});
    add_disk_row(cdre, {{"u", a}});
    // Two calls in progress, the second with two legs of the extension.
    add_leg(ext, 70);
    add_leg(ext, 71);
    add_leg(ext, 71);
    add_leg(ext + 1, 72);
    mac = add_row(macs, {{"adr", "000413AAAAAA"}, {"user", a}, {"buttons", "b"}, {"templ", "t"}});
    set_user_macs(mac, str(), a);
    user_buttons[str::str_int(mac)] = "{\"buttons\":[]}";
  }
  void TearDown() override {
    connection_table.clear();
    account_tables::TearDown();
  }
  static void add_leg(int32_t account, int32_t call) {
    int32_t leg = legs.create_row(false);
    legs.set(leg, "ext", str::str_int(account), false, false);
    legs.set(leg, "ref", str::str_int(call), false, false);
  }
  // Cells of the settings row that are not empty.
  std::vector<str> set_cells() const {
    std::vector<str> out;
    for (const str& column : extensions.column_names()) {
      str value = extensions.get(row, column);
      if (!value.empty()) out.push_back(column + "=" + value);
    }
    return out;
  }
  int32_t domain = 0, ext = 0, row = 0, mac = 0;
  str a;
};

TEST_F(extension_reset, reset_keeps_credentials_when_asked) {
  struct reset_case {
    bool cleanup;
    bool keep;
  };
  for (const reset_case& c : {reset_case{false, true}, reset_case{false, false},
                              reset_case{true, true}, reset_case{true, false}}) {
    SCOPED_TRACE(testing::Message() << "cleanup " << c.cleanup << " keep " << c.keep);
    TearDown();
    SetUp();
    web_session session;
    session.set("ipadr", "192.0.2.7");
    session.set("login_name", "admin");
    if (c.cleanup)
      cleanup_extension(ext, session, c.keep);
    else
      reset_extension(ext, session, c.keep);

    // Credentials, as the mode says; everything else empty.
    EXPECT_EQ(extensions.get(row, "first_name"), str());
    EXPECT_EQ(extensions.get(row, "personal_greetings"), str());
    if (c.keep) {
      EXPECT_EQ(get_account_setting(ext, "password"), str("Sip-Pass-9431"));
      EXPECT_EQ(get_account_setting(ext, "web_pass"), str("Web-Pass-7710"));
      EXPECT_EQ(extensions.get(row, "mb_pin"), str("73914"));
      EXPECT_EQ(extensions.get(row, "euse"), str("hotel"));
    } else {
      EXPECT_TRUE(set_cells().empty()) << set_cells().size();
    }
    EXPECT_EQ(extensions.get(row, "max_regs"), str(c.keep && !c.cleanup ? "3" : ""));
    EXPECT_EQ(extensions.get(row, "ldap_pass").empty(), !(c.keep && c.cleanup));

    // Mailbox, address book, apps and calls.
    EXPECT_EQ(messages.size(), 0);
    EXPECT_EQ(adrbook.size(), 0);
    EXPECT_EQ(fcmregs.size(), 0);
    EXPECT_EQ(apptokens.size(), 0);
    EXPECT_GE(mwi_updates[ext], 1);
    std::vector<str> expected = {"recordings/name1.wav", "recordings/personal1-busy.wav",
                                 "recordings/personal1-away.wav", "recordings/msg1.wav",
                                 "recordings/msg2.wav", "recordings/msg2.mp3"};
    EXPECT_EQ(deleted_files(), expected);
    // Both calls are hung up: each waits for its delayed end.
    ASSERT_EQ(cobj_delete_timers.size(), 2u);
    EXPECT_TRUE(cobj_delete_timers[70].is_armed());
    EXPECT_TRUE(cobj_delete_timers[71].is_armed());

    // Call records go with a reset; phones are released by a clean-up.
    EXPECT_EQ(cdre.count("u", a), c.cleanup ? 1 : 0);
    EXPECT_EQ(macs.get(mac, "templ"), str(c.cleanup ? "" : "t"));
    EXPECT_EQ(macs.get(mac, "buttons"), str(c.cleanup ? "" : "b"));
    EXPECT_EQ(user_buttons.count(str::str_int(mac)), c.cleanup ? 0u : 1u);

    // The account stays, and the log tells who did it.
    EXPECT_TRUE(users.row_exists(ext));
    ASSERT_EQ(extlog.count("u", a), 1);
    int32_t entry = extlog.find("u", a);
    EXPECT_EQ(extlog.get(entry, "m"), str(c.cleanup ? "Cleanup extension" : "Reset extension"));
    EXPECT_EQ(extlog.get(entry, "a"), str("192.0.2.7"));
    EXPECT_EQ(extlog.get(entry, "w"), str("admin"));
  }
}

TEST_F(extension_reset, only_websocket_connections_of_the_account_close) {
  for (uint32_t id : {1u, 2u, 3u}) connection_table[id].id = id;
  connection_table[1].protocol = 6;
  connection_table[2].protocol = 6;
  connection_table[3].protocol = 0;
  set_connection_login_account(1, ext);
  set_connection_login_account(2, ext + 1);
  set_connection_login_account(3, ext);
  disconnect_extension(ext);
  EXPECT_EQ(connection_table.count(1), 0u);
  EXPECT_EQ(connection_table.count(2), 1u);
  EXPECT_EQ(connection_table.count(3), 1u);
  set_connection_login_account(1, 0);
  set_connection_login_account(2, 0);
  set_connection_login_account(3, 0);
}

TEST_F(extension_reset, non_extensions_are_left_alone) {
  int32_t hunt = add_account(domain, "hunts", {"50"});
  add_row(messages, {{"user", str::str_int(hunt)}, {"filename", "recordings/m.wav"}});
  reset_extension(hunt, web_session(), true);
  cleanup_extension(hunt, web_session(), true);
  EXPECT_EQ(messages.count("user", str::str_int(hunt)), 1);
  EXPECT_TRUE(deleted_files().empty());
  EXPECT_EQ(extensions.get(row, "first_name"), str("Guest"));
}

TEST_F(extension_reset, clearing_the_mailbox) {
  clear_mailbox_messages(ext);
  EXPECT_EQ(messages.size(), 0);
  EXPECT_EQ(extensions.get(row, "personal_greetings"), str("busy away"));
  EXPECT_GE(mwi_updates[ext], 1);
  deletion_recorder::files().clear();
  add_row(messages, {{"user", a}, {"filename", "recordings/msg3.wav"}});
  clear_mailbox(ext);
  std::vector<str> expected = {"recordings/name1.wav", "recordings/personal1-busy.wav",
                               "recordings/personal1-away.wav", "recordings/msg3.wav"};
  EXPECT_EQ(deleted_files(), expected);
  EXPECT_EQ(extensions.get(row, "personal_greetings"), str("busy away"));
}

}  // namespace
