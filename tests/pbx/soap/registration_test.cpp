#include "pbx/soap/registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pbx/registration_requests.h"
#include "provisioning/ua_profile_standin.h"
#include "server/access_list.h"
#include "tests/support/access_entries.h"
#include "tests/support/posted_messages.h"
#include "tests/pbx/soap/control_tables.h"
#include "tests/support/soap_fields.h"
#include "tests/support/test_util.h"

namespace {

using namespace reg_msg;

std::vector<std::vector<std::string>> profiles;  // ip, mac, vendor, model, version

class registration_handlers : public control_tables {
 protected:
  void SetUp() override {
    control_tables::SetUp();
    posted_down.clear();
    // Another test may have taken the seam over.
    kadmel_post_observer = [](const str& m) { posted_down.push_back(m); };
    access_lists_clear();
    profiles.clear();
    ua_profile_observer = [](const str& ip, const str& mac, const str& vendor, const str& model, const str& version) {
      profiles.push_back({to_std(ip), to_std(mac), to_std(vendor), to_std(model), to_std(version)});
    };
  }
  void TearDown() override {
    access_lists_clear();
    ua_profile_observer = nullptr;
    control_tables::TearDown();
  }
};

TEST_F(registration_handlers, PolicyRequestTable) {
  struct Case {
    const char* name;
    soap_field_list fields;
    std::vector<std::string> record;  // call_id, from, to, transport, connection
  } cases[] = {
      {"every field",
       {{tag_call_id, "c@h"}, {tag_from, "<sip:41@a.com>;tag=1"}, {tag_to, "<sip:41@a.com>"},
        {tag_transport, "udp:10.0.0.1:5060"}, {tag_connection, "udp:0"}},
       {"c@h", "<sip:41@a.com>;tag=1", "<sip:41@a.com>", "udp:10.0.0.1:5060", "udp:0"}},
      {"any order, unknown tags skipped",
       {{tag_connection, "rest:17"}, {99, "x"}, {tag_call_id, "c@h"}},
       {"c@h", "", "", "", "rest:17"}},
      {"nothing", {}, {"", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    posted_down.clear();
    process_register_policy_request(soap_payload(c.fields));
    EXPECT_EQ(posted_down.size(), 1u);  // always answered once
    const struct register_policy_request r = read_register_policy_request(soap_payload(c.fields));
    EXPECT_EQ((std::vector<std::string>{to_std(r.call_id), to_std(r.from), to_std(r.to), to_std(r.transport),
                                        to_std(r.connection)}),
              c.record);
  }
}

TEST_F(registration_handlers, RegisterRequestTable) {
  const std::string v6 = to_std(address_of("2001:db8::7"));
  soap_field_list full = {{tag_connection, "tls:4"}, {tag_event, "dialog"}, {tag_from, "f"}, {tag_to, "t"},
                          {tag_call_id, "c@h"}, {tag_event_params, "p"}, {tag_cseq, "4294967295"},
                          {tag_expires, "600"}, {tag_contact, "<sip:41@h>"}, {tag_address, v6},
                          {tag_port, "5061"}, {tag_transport, "tls"}, {tag_instance, "i"},
                          {tag_www_contact, "https://w/"}, {tag_user_agent, "ua"}, {tag_supported, "s"},
                          {tag_proxy_require, "pr"}, {tag_body, "b"}, {tag_user_name, "41"}};
  soap_field_list without_params = full;
  without_params.erase(without_params.begin() + 5);
  struct Case {
    const char* name;
    soap_field_list fields;
    std::vector<std::string> texts;  // call_id from to transport connection expires contact event instance
                                     // www_contact user_agent supported proxy_require body user_name
    uint32_t cseq;
    std::string address;
    int32_t port;
  } cases[] = {
      {"every field", full,
       {"c@h", "f", "t", "tls", "tls:4", "600", "<sip:41@h>", "dialog", "i", "https://w/", "ua", "s", "pr", "b", "41"},
       4294967295u, v6, 5061},
      {"tag 94 changes nothing", without_params,
       {"c@h", "f", "t", "tls", "tls:4", "600", "<sip:41@h>", "dialog", "i", "https://w/", "ua", "s", "pr", "b", "41"},
       4294967295u, v6, 5061},
      {"bad numbers are 0, a bad address is none",
       {{tag_call_id, "c@h"}, {tag_cseq, "-4"}, {tag_port, "p"}, {tag_address, "abc"}},
       {"c@h", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}, 0, "", 0},
      {"a CSeq beyond 32 bits is 0", {{tag_cseq, "4294967296"}},
       {"", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const registration_request_data r = read_register_request(soap_payload(c.fields));
    EXPECT_EQ((std::vector<std::string>{to_std(r.call_id), to_std(r.from), to_std(r.to), to_std(r.transport),
                                        to_std(r.connection), to_std(r.expires), to_std(r.contact), to_std(r.event),
                                        to_std(r.instance), to_std(r.www_contact), to_std(r.user_agent),
                                        to_std(r.supported), to_std(r.proxy_require), to_std(r.body),
                                        to_std(r.user_name)}),
              c.texts);
    EXPECT_EQ(r.cseq, c.cseq);
    EXPECT_EQ(to_std(r.source.address), c.address);
    EXPECT_EQ(r.source.port, c.port);
  }
}

TEST_F(registration_handlers, RefreshTable) {
  const std::string v4 = to_std(address_of("10.0.0.9"));
  const std::string v6 = to_std(address_of("2001:db8::9"));
  struct Case {
    const char* name;
    soap_field_list fields;
    bool entry;
    int32_t bits;
    int32_t list;
    int32_t duration;
  } cases[] = {
      {"IPv4 over UDP", {{tag_address, v4}, {tag_port, "5060"}, {tag_transport, "udp"}, {tag_expires, "300"}},
       true, 48, 1, 300},
      {"IPv6 over TLS", {{tag_address, v6}, {tag_port, "5061"}, {tag_transport, "tls"}, {tag_expires, "60"}},
       true, 144, 2, 60},
      {"TCP goes to list 2", {{tag_address, v4}, {tag_port, "5060"}, {tag_transport, "tcp"}, {tag_expires, "60"}},
       true, 48, 2, 60},
      {"UDP must be exactly udp", {{tag_address, v4}, {tag_port, "5060"}, {tag_transport, "UDP"}, {tag_expires, "60"}},
       true, 48, 2, 60},
      {"expires not a number", {{tag_address, v4}, {tag_port, "5060"}, {tag_transport, "udp"}, {tag_expires, "soon"}},
       false, 0, 0, 0},
      {"expires 0", {{tag_address, v4}, {tag_port, "5060"}, {tag_transport, "udp"}, {tag_expires, "0"}},
       false, 0, 0, 0},
      {"negative expires", {{tag_address, v4}, {tag_port, "5060"}, {tag_transport, "udp"}, {tag_expires, "-5"}},
       false, 0, 0, 0},
      {"port 0", {{tag_address, v4}, {tag_port, "0"}, {tag_transport, "udp"}, {tag_expires, "60"}}, false, 0, 0, 0},
      {"no address", {{tag_port, "5060"}, {tag_transport, "udp"}, {tag_expires, "60"}}, false, 0, 0, 0},
      {"address of a wrong length", {{tag_address, "12345"}, {tag_port, "5060"}, {tag_expires, "60"}}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    access_lists_clear();
    registrations.clear();
    const int32_t row = add_row(registrations, {{"callid", "c@h"}});
    soap_field_list fields = {{tag_call_id, "c@h"}, {tag_cseq, "9"}, {tag_body, "x"}};
    fields.insert(fields.end(), c.fields.begin(), c.fields.end());
    process_register_refresh(soap_payload(fields));
    // The registration of the Call-ID is refreshed in every case.
    EXPECT_FALSE(registrations.get(row, "date").empty());
    const std::vector<listed_access_entry> entries = listed_access_entries();
    ASSERT_EQ(entries.size(), c.entry ? 1u : 0u);
    if (!c.entry) continue;
    EXPECT_EQ(entries[0].bits, c.bits);
    EXPECT_EQ(entries[0].list, c.list);
    EXPECT_EQ(entries[0].duration, c.duration);
    EXPECT_TRUE(entries[0].permit);
    EXPECT_TRUE(entries[0].comment.empty());
  }
}

TEST_F(registration_handlers, EndedDeletesOnlyTheRowOfTheCallId) {
  int32_t a = add_row(registrations, {{"callid", "a@h"}, {"event", "dialog"}});
  int32_t b = add_row(registrations, {{"callid", "b@h"}, {"event", "dialog"}});
  int32_t blank = add_row(registrations, {{"event", "dialog"}});
  process_registration_ended(soap_payload({{tag_call_id, "a@h"}}));
  EXPECT_FALSE(registrations.row_exists(a));
  EXPECT_TRUE(registrations.row_exists(b));
  process_registration_ended(soap_payload({{tag_call_id, "zz@h"}}));  // no row: nothing
  process_registration_ended(soap_payload({}));  // no Call-ID must not match a blank one
  EXPECT_TRUE(registrations.row_exists(b));
  EXPECT_TRUE(registrations.row_exists(blank));
}

TEST_F(registration_handlers, UaProfilePassesIpFirstAndMacSecond) {
  process_ua_profile(soap_payload({{tag_address, "000413AABBCC"}, {tag_ip, "10.0.0.5"}, {tag_vendor, "v"},
                                   {tag_model, "m"}, {tag_version, "1.2"}}));
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0], (std::vector<std::string>{"10.0.0.5", "000413AABBCC", "v", "m", "1.2"}));
}

TEST_F(registration_handlers, GarbageNeverCrashes) {
  add_row(registrations, {{"event", "dialog"}});
  for (const str& payload : garbage_payloads()) {
    process_register_policy_request(payload);
    process_register_request(payload);
    process_register_refresh(payload);
    process_registration_ended(payload);
    process_ua_profile(payload);
  }
  EXPECT_EQ(registrations.row_count(), 1);
  for (const listed_access_entry& e : listed_access_entries()) {
    const int32_t n = e.address.length();
    EXPECT_TRUE(n == 4 || n == 16);
    EXPECT_EQ(e.bits, 8 * n + 16);
  }
}

}  // namespace
