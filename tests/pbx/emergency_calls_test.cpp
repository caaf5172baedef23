// Emergency calls: the one rule for a domain's emergency numbers, the
// destination actually dialled, the notifications with the caller's
// location, the action URLs (caller texts encoded for where they land), the
// caller's DND and forwarding, and the announcement on a paging group.
#include "pbx/emergency_calls.h"

#include <gtest/gtest.h>

#include "pbx/dial_number.h"
#include "tests/pbx/dial_fixture.h"

namespace {

using namespace dial_test;

class EmergencyNumbers : public dial_world {};

TEST_F(EmergencyNumbers, EntriesAreCleanedAndCountedFromZero) {
  struct number_case {
    const char* list;
    const char* number;
    bool found;
    int32_t index;  // -1: left as it was
  } cases[] = {
      {"911 112", "911", true, 0},      {"911  112", "112", true, 1}, {" 9-1-1 (112)", "112", true, 1},
      {"911 112", "9-1-1", false, -1},  {"", "911", false, -1},       {"911", "", false, -1},
      {"911 112", "1121", false, -1},   {"999\t112", "112", false, -1},
  };
  for (const number_case& k : cases) {
    SCOPED_TRACE(std::string(k.list) + " / " + k.number);
    domains.set(d, col_domains_e911, str(k.list), false, false);
    int32_t index = -1;
    EXPECT_EQ(find_emergency_number(d, str(k.number), index), k.found);
    EXPECT_EQ(index, k.index);
  }
}

class EmergencyCall : public dial_world {
 protected:
  void SetUp() override {
    dial_world::SetUp();
    domains.set(d, col_domains_e911, str("911 112 999"), true, true);
    cobjs.set(c, col_cobjs_to, str("<sip:112@example.com>"), true, true);
  }
  // What handle_emergency_call chooses for index 1 ("112").
  std::string destination(const char* own, const char* shared) {
    set(alice, "edest", own);
    domains.set(d, col_domains_edest, str(shared), true, true);
    str out("unchanged");
    handle_emergency_call(c, primary, d, alice, 1, out);
    return t(out);
  }
};

TEST_F(EmergencyCall, DestinationIsTheFirstConfiguredEntry) {
  struct dest_case {
    const char* own;
    const char* shared;
    const char* expected;
  } cases[] = {
      {"5550 5551 5552", "6660 6661", "5551"}, {"5550", "6660 6661", "6661"}, {"5550", "6660", "5550"},
      {"", "6660", "6660"},                    {"", "", "112"},               {"  5550   5551", "", "5551"},
  };
  for (const dest_case& k : cases) {
    SCOPED_TRACE(std::string(k.own) + " / " + k.shared);
    EXPECT_EQ(destination(k.own, k.shared), k.expected);
  }
}

TEST_F(EmergencyCall, DialledThroughDialNumberAsAnOutsideCall) {
  set(alice, "edest", "5550 5551");
  set(alice, "dnd", "true");
  set(alice, "cfa", "5559999");
  dial_number(alice, 0, c, str("1-1-2"));
  EXPECT_EQ(cell(col_cobjs_priority), "911");
  EXPECT_EQ(cell(col_cobjs_type), "extcall");
  EXPECT_EQ(cell(col_cobjs_iu), n(alice));
  // First the caller's display names the destination, then the outside call shows it.
  EXPECT_EQ(shown(), (std::vector<std::string>{"7|\"5551\" <sip:5551@example.com>", "7|<sip:5551@example.com>"}));
  EXPECT_EQ(t(get_account_setting(alice, str("dnd"))), "false");
  EXPECT_EQ(t(get_account_setting(alice, str("cfa"))), "");
}

TEST_F(EmergencyCall, EmergencyNumbersSkipTheAccountLookup) {
  account(d, "911");  // an account that happens to carry the number
  cobjs.set(c, col_cobjs_to, str("<sip:911@example.com>"), true, true);
  dial_number(alice, 0, c, str("911"));
  EXPECT_EQ(cell(col_cobjs_type), "extcall");
  EXPECT_EQ(shown(), std::vector<std::string>{"7|<sip:911@example.com>"});  // no change of display
}

TEST_F(EmergencyCall, NotificationsNameTheCallerAndItsLocation) {
  domains.set(d, col_domains_display, str("Acme"), true, true);
  const int32_t place = row(locations, {{&col_locations_name, "HQ"}, {&col_locations_street, "1 Main St"},
                                        {&col_locations_city, "Springfield"}, {&col_locations_latitude, "40.1"},
                                        {&col_locations_longitude, "-75.2"}});
  users.set(alice, col_users_location, str::str_int(place), true, true);
  str out;
  handle_emergency_call(c, primary, d, alice, 1, out);
  ASSERT_EQ(heard().mails.size(), 2u);
  const std::string mail = heard().mails[0];
  EXPECT_EQ(mail.substr(0, mail.find("|", 7) + 1), "domain|Acme: 100 is calling 112|");
  const std::string body = mail.substr(mail.find("|", 7) + 1);
  EXPECT_EQ(body.rfind("Account 100 (Alice Smith) is calling the emergency number 112 at ", 0), 0u) << body;
  EXPECT_NE(body.find("Set location for 100:\nCaller Name: HQ\nComment: \nStreet: 1 Main St\nCity: Springfield\n"
                      "Coordinates: 40.1,-75.2\n"),
            std::string::npos)
      << body;
  EXPECT_EQ(heard().mails[1], "system 53|" + mail.substr(7));
}

TEST_F(EmergencyCall, LocationLinesFollowTheFilledColumns) {
  struct location_case {
    const char* name;
    const char* latitude;
    const char* lines;  // what follows the first body line
  } cases[] = {
      {"HQ", "", "Set location for 100:\nCaller Name: HQ\nComment: \n"},
      {"HQ", "40.1", "Set location for 100:\nCaller Name: HQ\nComment: \n"},
      {"", "40.1", ""},
  };
  for (const location_case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + "/" + k.latitude);
    heard() = {};
    const int32_t place = row(locations, {{&col_locations_name, k.name}, {&col_locations_latitude, k.latitude}});
    domains.set(d, col_domains_default_location, str::str_int(place), true, true);
    domains.set(d, col_domains_acturl_emergency, str("{\"url\":\"http://h/e?lat={location-latitude}\"}"), true, true);
    str out;
    handle_emergency_call(c, primary, d, alice, 0, out);
    const std::string body = heard().mails.at(0).substr(heard().mails.at(0).find("|", 7) + 1);
    EXPECT_EQ(body.substr(body.find('\n') + 1), k.lines);
    // The variable is filled only for a named location.
    EXPECT_EQ(heard().actions.at(0), std::string("POST http://h/e?lat=") + (*k.name ? k.latitude : "") + "|");
  }
}

TEST_F(EmergencyCall, UnknownCallersAreSomeone) {
  str out;
  handle_emergency_call(c, primary, d, 0, 0, out);
  const std::string body = heard().mails.at(0).substr(heard().mails.at(0).find("|", 7) + 1);
  EXPECT_EQ(body.rfind("Someone is calling the emergency number 112 at ", 0), 0u) << body;
  EXPECT_EQ(out, str("112"));
  EXPECT_EQ(cell(col_cobjs_priority), "911");
}

// Caller texts reach the action URLs encoded for where they land: in the URL
// percent-encoded, in a JSON body JSON-escaped, so a caller cannot add
// query parameters or JSON members of its own.
TEST_F(EmergencyCall, ActionUrlsEncodeCallerTexts) {
  const int32_t place = row(locations, {{&col_locations_name, "A&B=\"x\"/\xc3\xa9"}, {&col_locations_comment, "line\nnext\\"}});
  users.set(alice, col_users_location, str::str_int(place), false, false);
  users.set(alice, col_users_param1, str("p 1&q=2"), false, false);
  users.set(alice, col_users_acturl_emergency,
            str("{\"url\":\"https://h/user?n={location-name}&p={parm1}&x={missing}\",\"method\":\"get\"}"), true, true);
  domains.set(d, col_domains_acturl_emergency,
              str("{\"url\":\"http://h/d\",\"encoding\":\"json\",\"body\":\"{\\\"name\\\":\\\"{location-name}\\\","
                  "\\\"comment\\\":\\\"{location-comment}\\\",\\\"ext\\\":\\\"{extension}\\\",\\\"n\\\":\\\"{emergencynumber}\\\"}\"}"),
              true, true);
  str out;
  handle_emergency_call(c, primary, d, alice, 1, out);
  ASSERT_EQ(heard().actions.size(), 2u);
  EXPECT_EQ(heard().actions[0], "GET https://h/user?n=A%26B%3d%22x%22%2f%c3%a9&p=p%201%26q%3d2&x={missing}|");
  EXPECT_EQ(heard().actions[1],
            "POST http://h/d|{\"name\":\"A&B=\\\"x\\\"/\xc3\xa9\",\"comment\":\"line\\nnext\\\\\",\"ext\":\"100\",\"n\":\"112\"}");
}

TEST_F(EmergencyCall, AnnouncementOnlyOnAPagingGroupWithAFile) {
  const int32_t hoot = account(d, "555", "hoots");
  const int32_t not_hoot = account(d, "556", "hunts");
  const int32_t file = row(audiofiles, {{&col_audiofiles_name, "emergency.wav"}});
  struct page_case {
    int32_t account;
    int32_t file;
    bool played;
  } cases[] = {{hoot, file, true}, {not_hoot, file, false}, {hoot, 4711, false}, {0, file, false}};
  for (const page_case& k : cases) {
    heard() = {};
    domains.set(d, col_domains_epage, str::str_int(k.account), false, false);
    domains.set(d, col_domains_efile, str::str_int(k.file), true, true);
    str out;
    handle_emergency_call(c, primary, d, alice, 1, out);
    EXPECT_EQ(heard().pages, k.played ? std::vector<std::string>{n(hoot) + " 555 emergency.wav"} : std::vector<std::string>{});
    EXPECT_EQ(heard().mails.size(), 2u);
  }
}

}  // namespace
