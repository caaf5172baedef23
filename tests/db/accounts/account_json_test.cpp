#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/accounts/account_json.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/time_text.h"
#include "tests/db/accounts/account_removal_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"
#include "web/web_session_standin.h"

namespace {

using account_removal_test::account_tables;

// Passes "high": every character is far from the one before it.
const char* const strong_password = "Xk3#pQ9!mZ2@wL7$";

std::string joined(const std::vector<str>& chunks) {
  std::string out;
  for (const str& chunk : chunks) out += to_std(chunk);
  return out;
}

// What python's json module reads from each text: the member names of the
// first object in the order read, a "|", and the value printed back
// compactly with sorted keys, so that tests compare values and not our
// spelling. One python run for all texts.
std::vector<std::string> python_views(const std::vector<std::string>& jsons) {
  std::vector<std::string> out;
  const bool ok = python_peer::run(
      "v = json.loads(data)\n"
      "keys = ','.join(v[0].keys()) if isinstance(v, list) and v and isinstance(v[0], dict) else ''\n"
      "out = (keys + '|' + json.dumps(v, sort_keys=True, separators=(',', ':'),"
      " ensure_ascii=True)).encode()\n",
      jsons, out);
  EXPECT_TRUE(ok) << ::testing::PrintToString(jsons);
  out.resize(jsons.size());
  return out;
}

std::string python_view(const std::string& json) { return python_views({json})[0]; }

class account_json : public account_tables {
 protected:
  void SetUp() override {
    account_tables::SetUp();
    saved_policy = ctrl_read_registry(reg_password_policy);
    domain = add_domain({"example.com"});
    ext = add_account(domain, "extensions", {"41"});
  }
  void TearDown() override {
    ctrl_write_registry(reg_password_policy, saved_policy, false);
    account_tables::TearDown();
  }
  void credentials(int32_t account, const char* sip, const char* web, const char* pin) {
    const int32_t row = settings_row(account);
    extensions.set(row, "password", sip, false, false);
    extensions.set(row, "web_pass", web, false, false);
    extensions.set(row, "mb_pin", pin, false, false);
  }
  std::string cell(int32_t account, const char* column) {
    return to_std(extensions.get(settings_row(account), column));
  }
  std::vector<std::string> event_log(int32_t account) {
    std::vector<std::string> out;
    for (int32_t id : extlog.select("u", str::str_int(account)))
      out.push_back(to_std(extlog.get(id, "m")));
    return out;
  }

  str saved_policy;
  int32_t domain = 0;
  int32_t ext = 0;
};

bool all_digits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

TEST_F(account_json, securing_replaces_only_the_failing_credentials) {
  struct row {
    const char* policy;
    const char* sip;
    const char* web;
    const char* pin;
    const char* words;  // null: nothing fails
  };
  const std::vector<row> rows = {
      {"medium", strong_password, "1234", "1111", "HTTP PIN"},
      {"high", "abc", "abcdef", "13579", "SIP HTTP PIN"},
      {"high", "abc", strong_password, "135792", "SIP"},
      {"medium", strong_password, strong_password, "1357", nullptr},
      {"", "", "", "", nullptr},
      {"none", "1", "1", "1", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.policy) + " " + r.sip + " " + r.web + " " + r.pin);
    extlog.clear();
    ctrl_write_registry(reg_password_policy, r.policy, false);
    credentials(ext, r.sip, r.web, r.pin);
    secure_extension(ext, web_session());
    if (r.words == nullptr) {
      EXPECT_TRUE(event_log(ext).empty());
      EXPECT_EQ(cell(ext, "password"), r.sip);
      EXPECT_EQ(cell(ext, "web_pass"), r.web);
      EXPECT_EQ(cell(ext, "mb_pin"), r.pin);
      continue;
    }
    EXPECT_EQ(event_log(ext), std::vector<std::string>{
                                  std::string("Secure extension by settings passwords and PIN (") +
                                  r.words + ")"});
    const std::string words = std::string(" ") + r.words + " ";
    const bool sip = words.find(" SIP ") != std::string::npos;
    const bool web = words.find(" HTTP ") != std::string::npos;
    const bool pin = words.find(" PIN ") != std::string::npos;
    if (sip) {
      EXPECT_EQ(cell(ext, "password").size(), 16u);
      EXPECT_NE(cell(ext, "password"), r.sip);
    } else {
      EXPECT_EQ(cell(ext, "password"), r.sip);
    }
    if (web) {
      EXPECT_EQ(cell(ext, "web_pass").size(), 16u);
      EXPECT_NE(cell(ext, "web_pass"), r.web);
    } else {
      EXPECT_EQ(cell(ext, "web_pass"), r.web);
    }
    if (pin) {
      EXPECT_EQ(cell(ext, "mb_pin").size(), 10u);
      EXPECT_TRUE(all_digits(cell(ext, "mb_pin"))) << cell(ext, "mb_pin");
    } else {
      EXPECT_EQ(cell(ext, "mb_pin"), r.pin);
    }
  }
}

TEST_F(account_json, a_secure_extension_is_only_logged) {
  log_capture capture;
  const uint32_t saved_level = system_log.level[log_cat_app];
  system_log.level[log_cat_app] = 5;
  ctrl_write_registry(reg_password_policy, "", false);
  credentials(ext, "1", "2", "3");
  secure_extension(ext, web_session());
  system_log.level[log_cat_app] = saved_level;
  EXPECT_TRUE(capture.has("User 41@example.com already has secure password and PIN"))
      << ::testing::PrintToString(capture.texts());
  EXPECT_TRUE(event_log(ext).empty());
  EXPECT_EQ(cell(ext, "password"), "1");
}

TEST_F(account_json, an_extension_without_settings_row_is_logged_and_left_alone) {
  ctrl_write_registry(reg_password_policy, "medium", false);
  extensions.delete_row(settings_row(ext));
  secure_extension(ext, web_session());
  EXPECT_EQ(event_log(ext), std::vector<std::string>{
                                "Secure extension by settings passwords and PIN (SIP HTTP PIN)"});
  EXPECT_FALSE(extensions.row_exists(settings_row(ext)));
}

TEST_F(account_json, setting_policy_tests) {
  extensions.set(settings_row(ext), "password", strong_password, false, false);
  extensions.set(settings_row(ext), "web_pass", "abc", false, false);
  extensions.set(settings_row(ext), "mb_pin", "1357", false, false);
  struct row {
    const char* policy;
    int32_t account;
    const char* setting;
    bool pin;
    bool secure;
  };
  const std::vector<row> rows = {
      {"none", 0, "password", false, false},  // account 0 never passes
      {"none", 0, "mb_pin", true, false},
      {"none", ext, "web_pass", false, true},
      {"medium", ext, "password", false, true},
      {"medium", ext, "web_pass", false, false},
      {"medium", ext, "mb_pin", true, true},
      {"high", ext, "mb_pin", true, false},
      {"medium", ext, "no_such_setting", false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.policy) + " " + r.setting);
    ctrl_write_registry(reg_password_policy, r.policy, false);
    EXPECT_EQ(r.pin ? account_setting_is_secure_pin(r.account, r.setting)
                    : account_setting_is_secure_password(r.account, r.setting),
              r.secure);
  }
}

TEST_F(account_json, push_contacts_are_summed_over_enabled_extensions) {
  const int32_t second = add_account(domain, "extensions", {"42"});
  const int32_t disabled = add_account(domain, "extensions", {"43"});
  users.set(disabled, "disabled", "true", false, false);
  const int32_t hunt = add_account(domain, "hunts", {"44"});
  const int32_t other_domain = add_domain({"other.example.com"});
  const int32_t foreign = add_account(other_domain, "extensions", {"45"});
  auto reg = [](int32_t account) {
    add_row(registrations, {{"tuser", str::str_int(account)}});
  };
  for (int32_t account : {ext, ext, second, disabled, hunt, foreign}) reg(account);
  EXPECT_EQ(count_domain_push_contacts(domain), 3);
  EXPECT_EQ(count_domain_push_contacts(other_domain), 1);
  EXPECT_EQ(count_domain_push_contacts(999), 0);
}

TEST_F(account_json, messages_of_an_extension) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  const int32_t first = add_row(messages, {{"user", str::str_int(ext)},
                                           {"type", "vmail"},
                                           {"from", "\"Bob\" <sip:42@example.com>"},
                                           {"to", "41"},
                                           {"start", "1700000000.123"},
                                           {"duration", "17"},
                                           {"new", "true"},
                                           {"urgent", "urgent private"}});
  add_row(messages, {{"user", str::str_int(ext + 1)}, {"type", "fax"}});
  const int32_t second = add_row(messages, {{"user", str::str_int(ext)}, {"duration", "x"}});
  std::vector<str> chunks;
  messages_json(ext, chunks);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(to_std(chunks[0]), "[");
  EXPECT_EQ(to_std(chunks[2]).substr(0, 3), ",\n{");
  EXPECT_EQ(to_std(chunks[3]), "]");
  const std::string json = joined(chunks);
  EXPECT_EQ(python_view(json),
            "id,type,from,to,start,duration,new,attribute|"
            "[{\"attribute\":\"urgent private\",\"duration\":17,\"from\":\"\\\"Bob\\\" "
            "<sip:42@example.com>\",\"id\":" + std::to_string(first) +
                ",\"new\":\"true\",\"start\":\"1700000000.123\",\"to\":\"41\",\"type\":\"vmail\"},"
                "{\"attribute\":\"\",\"duration\":0,\"from\":\"\",\"id\":" +
                std::to_string(second) +
                ",\"new\":\"\",\"start\":\"\",\"to\":\"\",\"type\":\"\"}]");
}

TEST_F(account_json, messages_of_other_accounts_are_an_empty_array) {
  const int32_t attendant = add_account(domain, "attendants", {"50"});
  add_row(messages, {{"user", str::str_int(attendant)}, {"type", "vmail"}});
  for (int32_t account : {attendant, 0, 12345}) {
    SCOPED_TRACE(account);
    std::vector<str> chunks;
    messages_json(account, chunks);
    EXPECT_EQ(to_std(chunks), (std::vector<std::string>{"[", "]"}));
  }
}

TEST_F(account_json, trunks_a_domain_may_use) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  const int32_t other = add_domain({"other.example.com"});
  const int32_t own = add_row(trunks, {{"domain", str::str_int(domain)}, {"name", "own \"1\""}});
  const int32_t global = add_row(trunks, {{"domain", str::str_int(other)}, {"global", "true"},
                                          {"name", "global"}});
  add_row(trunks, {{"domain", str::str_int(domain)}, {"dis", "true"}, {"name", "off"}});
  add_row(trunks, {{"domain", str::str_int(other)}, {"name", "foreign"}});
  const int32_t own2 = add_row(trunks, {{"domain", str::str_int(domain)}, {"name", "b\\2"}});
  std::vector<str> chunks;
  trunk_list_json(domain, chunks);
  EXPECT_EQ(chunks.size(), 5u);
  std::vector<str> global_only;
  trunk_list_json(999, global_only);
  const std::vector<std::string> views = python_views({joined(chunks), joined(global_only)});
  EXPECT_EQ(views[0],
            "id,name|[{\"id\":" + std::to_string(own) + ",\"name\":\"own \\\"1\\\"\"},{\"id\":" +
                std::to_string(global) + ",\"name\":\"global\"},{\"id\":" + std::to_string(own2) +
                ",\"name\":\"b\\\\2\"}]");
  EXPECT_EQ(views[1], "id,name|[{\"id\":" + std::to_string(global) + ",\"name\":\"global\"}]");
}

TEST_F(account_json, extensions_of_a_domain_with_their_aliases) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  add_alias(ext, domain, "anna");
  const int32_t row = settings_row(ext);
  extensions.set(row, "first_name", "An\"na", false, false);
  extensions.set(row, "display_name", "Anna\\L", false, false);
  extensions.set(row, "mb_enable", "true", false, false);
  extensions.set(row, "fax", "f", false, false);
  extensions.set(row, "email_address", "a@example.com", false, false);
  extensions.set(row, "euse", "e", false, false);
  extensions.set(row, "tz", "Europe/Berlin", false, false);
  users.set(ext, "credit", "1.5", false, false);
  users.set(ext, "acdani", "aa", false, false);
  users.set(ext, "ani", "\t", false, false);
  users.set(ext, "epid", "ep", false, false);
  users.set(ext, "dial_plan", "3", false, false);
  const int32_t bare = add_account(domain, "extensions", {});
  users.set(bare, "disabled", "true", false, false);
  add_account(domain, "hunts", {"60"});
  add_account(add_domain({"other.example.com"}), "extensions", {"70"});

  std::vector<str> chunks;
  extension_list_json(domain, chunks);
  ASSERT_EQ(chunks.size(), 4u);
  const std::string json = joined(chunks);
  EXPECT_EQ(python_view(json),
            "id,first_name,display_name,mb_enable,fax,email_address,euse,tz,alias,credit,acdani,"
            "ani,epid,dial_plan,disabled|"
            "[{\"acdani\":\"aa\",\"alias\":[\"41\",\"anna\"],\"ani\":\"\\t\",\"credit\":\"1.5\","
            "\"dial_plan\":\"3\",\"disabled\":\"\",\"display_name\":\"Anna\\\\L\",\"email_address\":"
            "\"a@example.com\",\"epid\":\"ep\",\"euse\":\"e\",\"fax\":\"f\",\"first_name\":\"An\\\""
            "na\",\"id\":" + std::to_string(ext) +
                ",\"mb_enable\":\"true\",\"tz\":\"Europe/Berlin\"},"
                "{\"acdani\":\"\",\"alias\":[],\"ani\":\"\",\"credit\":\"\",\"dial_plan\":\"\","
                "\"disabled\":\"true\",\"display_name\":\"\",\"email_address\":\"\",\"epid\":\"\","
                "\"euse\":\"\",\"fax\":\"\",\"first_name\":\"\",\"id\":" +
                std::to_string(bare) + ",\"mb_enable\":\"\",\"tz\":\"\"}]");
}

TEST_F(account_json, registrations_of_a_domain_with_their_ages) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  const uint64_t now = now_ns();
  const uint64_t second = 1000000000ull;
  const int32_t full = add_row(registrations, {{"domain", str::str_int(domain)},
                                               {"fuser", str::str_int(ext)},
                                               {"user_agent", "Phone \"X\""},
                                               {"date", time_to_hex(now + 3600 * second)},
                                               {"start", time_to_hex(now - 120 * second)},
                                               {"www", "w"},
                                               {"contact", "<sip:41@192.0.2.1>"},
                                               {"adr", "udp:192.0.2.1:5060"}});
  add_row(registrations, {{"domain", str::str_int(domain)}, {"fuser", str::str_int(ext)},
                          {"event", "presence"}});
  add_row(registrations, {{"domain", str::str_int(domain + 1)}, {"fuser", str::str_int(ext)}});
  const int32_t bare = add_row(registrations, {{"domain", str::str_int(domain)},
                                               {"fuser", "999"}});
  (void)full;
  (void)bare;
  std::vector<str> chunks;
  registration_list_json(domain, chunks);
  ASSERT_EQ(chunks.size(), 4u);
  const std::string json = joined(chunks);
  // A second of slack for the clock between the rows and the listing.
  const std::string script =
      "import json, sys\n"
      "a, b = json.loads(sys.stdin.buffer.read())\n"
      "print(','.join(a.keys()))\n"
      "print(a['id'], a['user'], a['ua'], a['duration'] in (3599, 3600), a['total'] in (120, 121),"
      " a['www'], a['contact'], a['adr'])\n"
      "print(b['id'], repr(b['user']), b['duration'], b['total'])\n";
  EXPECT_EQ(python_peer::script_output(script, json),
            "id,user,ua,duration,total,www,contact,adr\n" + std::to_string(ext) + " 41 Phone \"X\" True True w <sip:41@192.0.2.1> "
                                  "udp:192.0.2.1:5060\n"
                                  "999 '' 0 0\n")
      << json;
}

}  // namespace
