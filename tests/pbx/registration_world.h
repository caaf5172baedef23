// The registration tests' world: the routing world's domains and accounts
// plus the registration tables, with a helper that sends one kind-43
// request through the registration code and returns its kind-45 answer.
//
// Header-only, for pbx_tests; everything runs on the test's thread.
#pragma once

#include <string>

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/time_text.h"
#include "pbx/mac_registrations.h"
#include "pbx/registration_history.h"
#include "pbx/registration_requests.h"
#include "server/access_list.h"
#include "tests/pbx/routing_world.h"
#include "tests/support/test_util.h"

namespace call_test {

struct reg_answer {
  std::string code, reason, expires;
};

class registration_world : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    for (table* tb : reg_tables()) {
      tb->set_persist(false);
      tb->clear();
    }
    mac_registrations.clear();
    registration_history.clear();
    access_lists_clear();
    d = named_domain("a.com");
    ext41 = ext(d, "41");
    ext42 = ext(d, "42");
  }
  void TearDown() override {
    mac_registrations.clear();
    registration_history.clear();
    access_lists_clear();
    for (table* tb : reg_tables()) tb->clear();
    routing_world::TearDown();
  }
  static std::vector<table*> reg_tables() { return {&registrations, &regidx, &fcmregs}; }

  // A request from 41 to itself unless changed by the caller.
  static registration_request_data request(const char* expires, const char* contact = "<sip:41@192.0.2.7:5060>",
                                           const char* event = "", const char* call_id = "reg-1@phone") {
    registration_request_data r;
    r.call_id = call_id;
    r.cseq = 7;
    r.from = "<sip:41@a.com>;tag=1";
    r.to = "<sip:41@a.com>";
    r.transport = "udp";
    r.connection = "udp";
    r.expires = expires;
    r.contact = contact;
    r.event = event;
    r.user_agent = "Phone/1.0";
    r.source.address = address_of("192.0.2.7");
    r.source.port = 5060;
    return r;
  }

  // Sends the request; the one kind-45 answer it must give.
  static reg_answer send(const registration_request_data& r) {
    posted_down.clear();
    registration_request(r);
    std::vector<std::string> answers = posted_kind(45, {26, 51, 50});
    EXPECT_EQ(answers.size(), 1u);
    if (answers.size() != 1) return {};
    const std::string& a = answers[0];
    const size_t p1 = a.find('|'), p2 = a.find('|', p1 + 1);
    return {a.substr(0, p1), a.substr(p1 + 1, p2 - p1 - 1), a.substr(p2 + 1)};
  }

  // Seconds from now until the row's `date`.
  static int64_t seconds_to_expiry(int32_t row) {
    const uint64_t date = time_from_hex(registrations.get(row, col_registrations_date));
    return (static_cast<int64_t>(date) - static_cast<int64_t>(now_ns()) + 500000000) / 1000000000;
  }

  int32_t d = 0, ext41 = 0, ext42 = 0;
};

}  // namespace call_test
