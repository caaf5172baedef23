#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "server/call_port/remote_caps.h"
#include "server/call_port/transfer_info.h"
#include "server/sip/sip_message.h"

namespace {

sip_message with_headers(const std::vector<std::pair<const char*, const char*>>& headers) {
  sip_message m(str("OPTIONS"), name_addr(str("<sip:a@x>;tag=1")), name_addr(str("<sip:b@x>")), str("c"),
                str("OPTIONS"));
  for (const auto& [name, value] : headers) m.add_header(str(name), str(value));
  return m;
}

TEST(remote_caps, supported_and_allow_events_lists) {
  struct row {
    std::vector<std::pair<const char*, const char*>> headers;
    bool rel100;
    bool telephone_event;
  } rows[] = {
      {{{"Supported", "100rel"}}, true, false},
      {{{"Supported", "timer, 100REL"}}, true, false},
      {{{"k", "replaces,100rel"}}, true, false},
      {{{"Supported", "timer, ,100rel"}}, false, false},
      {{{"Supported", "timer,,100rel"}}, false, false},
      {{{"Supported", ",100rel"}}, false, false},
      {{{"Supported", "timer"}, {"Supported", "100rel"}}, true, false},
      {{{"Supported", "100rel-x"}}, false, false},
      {{{"Allow-Events", "talk, telephone-event"}}, false, true},
      {{{"u", "Telephone-Event"}}, false, true},
      {{{"Require", "100rel"}}, false, false},
      {{{"Supported", ""}, {"Allow-Events", ","}}, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.headers[0].first) + ": " + r.headers[0].second);
    sip_message m = with_headers(r.headers);
    EXPECT_EQ(header_lists_token(m, str("Supported"), str("k"), "100rel"), r.rel100);
    EXPECT_EQ(header_lists_token(m, str("Allow-Events"), str("u"), "telephone-event"), r.telephone_event);
  }
}

TEST(remote_caps, allow_update) {
  struct row {
    const char* value;
    bool update;
  } rows[] = {
      {"INVITE, ACK, UPDATE", true}, {"update", true},        {"INVITE,,UPDATE", true},
      {"UPDATE;x=1", true},          {" UPDATE ; q", true},   {"INVITE, ACK", false},
      {"UPDATES", false},            {"", false},             {";UPDATE", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(allow_lists_update(with_headers({{"Allow", r.value}})), r.update);
  }
}

TEST(remote_caps, dtmf_relay_bodies) {
  struct row {
    const char* body;
    std::vector<int8_t> codes;
  } rows[] = {
      {"Signal=5\r\nDuration=160\r\n", {5}},
      {"Signal= #\r\nDuration= 160", {11}},
      {"Signal=*", {10}},
      {"Signal=B", {13}},
      {"Signal=D", {15}},
      {"Signal=b", {16}},
      {"Signal=E", {16}},
      {"Signal=12", {12}},
      {"Signal=200", {16}},
      {"Signal=-1", {16}},
      {"Signal=", {16}},
      {"Signal=1=2", {1}},
      {"Signal=1\nSignal=2\r\nSignal=3", {1, 2, 3}},
      {"signal=1\nSignal =2\nDuration=100", {}},
      {"", {}},
      {"=\n==\nSignal", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.body);
    EXPECT_EQ(dtmf_relay_codes(str(r.body)), r.codes);
  }
}

}  // namespace
