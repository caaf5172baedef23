#include "pbx/registration_notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/log.h"
#include "mail/account_email_standin.h"
#include "mail/notification_standin.h"
#include "tests/pbx/accounts_world.h"

namespace call_test {
namespace {

std::vector<std::string>& happened() {
  static std::vector<std::string> list;
  return list;
}

class registration_notices : public accounts_world {
 protected:
  void SetUp() override {
    accounts_world::SetUp();
    happened().clear();
    system_notification_observer = [](const system_notification& x) {
      happened().push_back("admins " + std::to_string(x.domain) + " " + std::to_string(x.setting) + " " +
                           t(x.subject) + " / " + t(x.text));
    };
    extension_status_observer = [](int32_t account, int a, int b) {
      happened().push_back("user " + std::to_string(account) + " " + std::to_string(a) + std::to_string(b));
    };
    for (int c = 0; c < log_category_count; c++) set_log_level(c, str("5"));
    set_log_length(100);
    log_to_console = false;
    logging_enabled = true;
    clear_log();
    system_log.last_text.clear();
    system_log.repeats = 0;
  }
  void TearDown() override {
    system_notification_observer = nullptr;
    extension_status_observer = nullptr;
    logging_enabled = false;
    clear_log();
    accounts_world::TearDown();
  }
  static std::vector<std::string> register_lines() {
    std::vector<std::string> out;
    for (const log_entry& e : system_log.entries)
      if (e.category == log_cat_register) out.push_back(std::to_string(e.level) + " " + t(e.text));
    return out;
  }
};

TEST_F(registration_notices, TheExtensionsSettingChoosesTheNotice) {
  const int32_t d = named_domain("a.example");
  struct Case {
    const char* setting;
    std::vector<std::string> lines;
    std::vector<std::string> sent;
  } cases[] = {
      {"3", {"3 changed"}, {}},
      {" 3 ", {"3 changed"}, {}},
      {"7", {}, {}},  // above what the log admits
      {"3a", {}, {}},
      {"", {}, {}},
      {"email_admin", {}, {"admins D 48 Registration status changed for 41@a.example / changed"}},
      {"email_user", {}, {"user A 11"}},
      {"email_both", {}, {"admins D 48 Registration status changed for 41@a.example / changed", "user A 11"}},
      {"EMAIL_BOTH", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.setting + "'");
    happened().clear();
    clear_log();
    system_log.last_text.clear();  // else the same text again is only counted
    system_log.repeats = 0;
    const int32_t a = ext(d, "41", {{"log_register", c.setting}});
    registration_status_notice(a, str("changed"));
    EXPECT_EQ(register_lines(), c.lines);
    std::vector<std::string> sent;
    for (std::string s : c.sent) {
      if (auto p = s.find(" D "); p != std::string::npos) s.replace(p, 3, " " + n(d) + " ");
      if (auto p = s.find(" A "); p != std::string::npos) s.replace(p, 3, " " + n(a) + " ");
      sent.push_back(s);
    }
    EXPECT_EQ(happened(), sent);
  }
}

TEST_F(registration_notices, OnlyExtensionsGiveNotices) {
  const int32_t d = named_domain("a.example");
  const int32_t hunt = ext(d, "500", {{"log_register", "email_both"}}, "hunts");
  extensions.set(users.get(hunt, col_users_id).to_int(), str("log_register"), str("1"), false, false);
  registration_status_notice(hunt, str("changed"));
  registration_status_notice(0, str("changed"));
  EXPECT_TRUE(happened().empty());
  EXPECT_TRUE(register_lines().empty());
}

}  // namespace
}  // namespace call_test
