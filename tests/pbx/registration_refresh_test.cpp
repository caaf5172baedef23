#include "pbx/registration_refresh.h"

#include <gtest/gtest.h>

#include "provisioning/mac_leases_standin.h"
#include "tests/pbx/registration_world.h"
#include "tests/support/standin_records.h"

namespace call_test {
namespace {

class registration_refresh : public registration_world {
 protected:
  void SetUp() override {
    registration_world::SetUp();
    sent_registration_events.clear();
  }
  // A row as the request processing leaves it, with a NOTIFY already sent.
  int32_t subscription(const char* event, const char* user_agent, const char* call_id) {
    registration_request_data r = request("600", "<sip:41@192.0.2.7>", event, call_id);
    r.to = "<sip:42@a.com>";
    r.user_agent = user_agent;
    if (!*event) r.to = "<sip:41@a.com>";
    send(r);
    const int32_t row = registrations.find(col_registrations_callid, str(call_id));
    registrations.set(row, col_registrations_ct, str("application/x"), false, false);
    registrations.set(row, col_registrations_body, str("body"), false, false);
    return row;
  }
};

TEST_F(registration_refresh, ARefreshMovesOnlyTheExpiry) {
  struct Case {
    const char* name;
    const char* event;
    const char* contact;
    const char* expires;
    int64_t stored;
  } cases[] = {
      {"registration capped", "", "<sip:41@192.0.2.7>", "3600", 375},
      {"dialog takes sub_expires", "dialog", "<sip:41@192.0.2.7>", "60", 3615},
      {"browser client gets the ordinary limits", "", "<sip:41@192.0.2.7;wrtc=true>", "3600", 375},
      {"a text that is no number is raised to the minimum", "", "<sip:41@192.0.2.7>", "soon", 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registrations.clear();
    registration_request_data r = request("60", c.contact, c.event, "c@p");
    if (*c.event) r.to = "<sip:42@a.com>";
    send(r);
    const int32_t row = registrations.find(col_registrations_callid, str("c@p"));
    ASSERT_GT(row, 0);
    const str start = registrations.get(row, col_registrations_start);
    registration_request_update(str("c@p"), str(c.expires), str());
    EXPECT_NEAR(seconds_to_expiry(row), c.stored, 1);
    EXPECT_EQ(registrations.get(row, col_registrations_start), start);
  }
}

TEST_F(registration_refresh, TheLastNotifyIsSentAgainUnlessThePhoneIsAnException) {
  struct Case {
    const char* name;
    const char* exceptions;  // nullptr: the default setting
    const char* event;
    const char* user_agent;
    bool resent;
  } cases[] = {
      {"Yealink message waiting is an exception", nullptr, "message-summary", "yealink SIP-T46", false},
      {"another phone gets it", nullptr, "message-summary", "Snom 720", true},
      {"Yealink dialog is no exception", nullptr, "dialog", "Yealink SIP-T46", true},
      {"dialog:* stops every dialog", "dialog:*", "dialog", "Snom 720", false},
      {"an entry without colon is ignored", "dialog", "dialog", "Snom 720", true},
      {"an entry with an empty side is ignored", "dialog: ;:snom", "dialog", "Snom 720", true},
      {"a registration never gets one", nullptr, "", "Snom 720", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registrations.clear();
    sent_registration_events.clear();
    if (c.exceptions) setting(reg_update_exceptions, c.exceptions);
    const int32_t row = subscription(c.event, c.user_agent, "s@p");
    registration_request_update(str("s@p"), str("600"), str());
    ASSERT_EQ(sent_registration_events.size(), c.resent ? 1u : 0u);
    if (c.resent) {
      EXPECT_EQ(sent_registration_events[0].registration, row);
      EXPECT_EQ(sent_registration_events[0].content_type, str("application/x"));
      EXPECT_EQ(sent_registration_events[0].body, str("body"));
    }
    if (c.exceptions) {
      ctrl_write_registry(reg_update_exceptions, saved_settings.back().second, false);
      saved_settings.pop_back();
    }
  }
}

TEST_F(registration_refresh, ARefreshOfAMacDeviceKeepsItListed) {
  mac_lease_lookup = [](const str&, str&) { return true; };
  registration_request_data r = request("600", "<sip:x@192.0.2.7>", "", "mac@p");
  r.from = "<sip:0004f2aabbcc@a.com>";
  r.to = r.from;
  EXPECT_EQ(send(r).code, "200");
  ASSERT_EQ(mac_registrations.size(), 1u);
  mac_registrations.begin()->second.expiry.clear();
  const int32_t mac_row = row(macs, {{&col_macs_adr, "0004f2aabbcc"}, {&col_macs_check_sync, "false"}});
  posted_down.clear();
  registration_request_update(str("mac@p"), str("600"), str());
  EXPECT_NEAR(mac_registrations.begin()->second.expiry.seconds_left(), 40, 1);
  EXPECT_EQ(macs.get(mac_row, col_macs_check_sync), str("true"));
  EXPECT_EQ(posted_kind(53, {19}), std::vector<std::string>{"mac@p"});
  // Unknown and empty Call-IDs change nothing.
  registration_request_update(str("other@p"), str("600"), str());
  registration_request_update(str(), str("600"), str());
  EXPECT_EQ(posted_kind(53, {19}).size(), 1u);
  mac_lease_lookup = nullptr;
}

}  // namespace
}  // namespace call_test
