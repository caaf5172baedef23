// CRM call notification and the call events of a closed call phase.
#include "pbx/crm_notify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

class CrmNotify : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    d = domain();
    ext = account(d, "100");
  }
  void set_crm(int32_t account, const char* address, const char* user, const char* password) {
    int32_t sub = users.get(account, col_users_id).to_int();
    extensions.set(sub, col_extensions_crm_address, str(address), false, false);
    extensions.set(sub, col_extensions_crm_username, str(user), false, false);
    extensions.set(sub, col_extensions_crm_password, str(password), false, false);
  }
  void session(uint32_t id, int32_t user) {
    http_request& r = connection_table[id];
    r.id = id;
    r.protocol = websocket_protocol;
    r.user_id = user;
  }
  void ringing(const char* from, const char* to, bool outbound, const char* duration = "0",
               const char* kind = "dr") {
    notify_crm_call(1, str::str_int(d), str::str_int(ext), outbound, str(from), str(to), str(duration), str(),
                    false, str(kind));
  }
  int32_t d = 0;
  int32_t ext = 0;
};

TEST_F(CrmNotify, RingingReachesEverySessionOfTheUserOnly) {
  int32_t other = account(d, "101");
  session(4, ext);
  session(5, ext);
  session(6, other);
  connection_table[7].protocol = 0;  // plain HTTP
  connection_table[7].user_id = ext;
  ringing("\"Bob\" <sip:5551234@h>", "<sip:100@h>", false);
  ringing("<sip:100@h>", "<tel:+4930123>", true);
  const std::string in = "{ \"action\": \"crmcall\", \"direction\":\"Inbound\", \"number\":\"5551234\" }";
  const std::string out = "{ \"action\": \"crmcall\", \"direction\":\"Outbound\", \"number\":\"+4930123\" }";
  EXPECT_EQ(seen().frames, (std::vector<std::string>{"4 " + in, "5 " + in, "4 " + out, "5 " + out}));
  EXPECT_TRUE(seen().crm.empty());  // no CRM address
}

TEST_F(CrmNotify, TheNumberIsEscapedInTheMessage) {
  session(4, ext);
  ringing("<sip:a%22b%5c@h>", "<sip:100@h>", false);
  ASSERT_EQ(seen().frames.size(), 1u);
  EXPECT_NE(seen().frames[0].find("\"number\":\"a\\\"b\\\\\""), std::string::npos) << seen().frames[0];
}

TEST_F(CrmNotify, OnlyARingingReportGoesToTheSessionsButTheCrmGetsEach) {
  session(4, ext);
  set_crm(ext, "https://crm.test", "u", "p");
  struct Case {
    const char* duration;
    const char* kind;
    size_t frames;
  } cases[] = {{"0", "dr", 1}, {"42", "dr", 0}, {"0", "dt", 0}, {"", "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.duration) + "/" + c.kind);
    seen() = {};
    ringing("<sip:5551234@h>", "<sip:100@h>", false, c.duration, c.kind);
    EXPECT_EQ(seen().frames.size(), c.frames);
    EXPECT_EQ(seen().crm, std::vector<std::string>{n(ext) + " Inbound 5551234 " + c.duration});
  }
}

TEST_F(CrmNotify, ACallRecordNeedsAnExtensionWithFullCredentials) {
  struct Case {
    const char* type;
    const char* address;
    const char* user;
    const char* password;
    bool sent;
  } cases[] = {
      {"extensions", "https://crm.test", "u", "p", true},
      {"extensions", "https://crm.test", "u", "", false},
      {"extensions", "https://crm.test", "", "p", false},
      {"extensions", "", "u", "p", false},
      {"hunts", "https://crm.test", "u", "p", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.user + "/" + c.password);
    seen() = {};
    int32_t a = account(d, "300", c.type);
    if (std::string(c.type) == "extensions") set_crm(a, c.address, c.user, c.password);
    notify_crm_call(1, str::str_int(d), str::str_int(a), false, str("<sip:5551234@h>"), str("<sip:300@h>"), str("9"),
                    str(), false, str("dt"));
    EXPECT_EQ(seen().crm.size(), c.sent ? 1u : 0u);
  }
  seen() = {};
  notify_crm_call(1, str::str_int(d), str(), false, str("<sip:1@h>"), str("<sip:2@h>"), str("0"), str(), false,
                  str("dr"));
  crm_log_call(str(), str("1"), str::str_int(d), str("Inbound"), str("0"), str(), false);
  EXPECT_TRUE(seen().crm.empty());
}

TEST_F(CrmNotify, ClosedPhasesAndDialledCallsReachCrmAndScripts) {
  set_crm(ext, "https://crm.test", "u", "p");
  int32_t c = call(d, "<sip:5551234@h>", "<sip:800@h>");
  std::string dt = n(d);
  struct Case {
    const char* name;
    const char* from;
    const char* kind;
    const char* duration;
    const char* stage;
    const char* tr;
    std::vector<std::string> crm;
    std::vector<std::string> events;
  } cases[] = {
      {"outside caller, phase closed", "<sip:5551234@h>", "attendant", "42", "", "",
       {n(ext) + " Inbound 5551234 42"}, {"call-hungup c" + n(c) + " l0 u" + n(ext)}},
      {"outside caller, missed", "<sip:5551234@h>", "attendant", "42", "", "missed",
       {n(ext) + " Inbound 5551234 42"}, {}},
      {"outside caller, mailbox", "<sip:5551234@h>", "mailbox", "42", "", "", {n(ext) + " Inbound 5551234 42"}, {}},
      {"outside caller, stage change", "<sip:5551234@h>", "attendant", "0", "dr", "", {}, {}},
      {"outside caller, no duration", "<sip:5551234@h>", "attendant", "0", "", "", {}, {}},
      {"DISA call of a local account starts ringing", "<sip:100@h>", "extcall", "0", "dr", "",
       {n(ext) + " Outbound 800 0"}, {}},
      {"DISA call of a local account closed", "<sip:100@h>", "extcall", "17", "", "", {n(ext) + " Outbound 800 17"},
       {"call-dialed c" + n(c) + " l0 u" + n(ext)}},
      {"DISA call of an outside caller", "<sip:5551234@h>", "extcall", "17", "", "", {}, {}},
      {"local caller of another kind", "<sip:100@h>", "attendant", "17", "", "", {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    seen() = {};
    cobjs.set(c, col_cobjs_tr, str(k.tr), false, false);
    notify_call_event(c, str(dt.c_str()), str(k.from), str("<sip:800@h>"), str(k.kind), str::str_int(ext),
                      str(k.duration), str(), false, str(k.stage));
    EXPECT_EQ(seen().crm, k.crm);
    EXPECT_EQ(seen().events, k.events);
  }
}

}  // namespace
