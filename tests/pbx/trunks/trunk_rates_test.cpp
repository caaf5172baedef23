#include "pbx/trunks/trunk_rates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "mail/notification_standin.h"
#include "pbx/rates_standin.h"
#include "tests/pbx/routing_world.h"
#include "tests/pbx/trunks/category_levels.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

std::vector<std::string> notes;
std::vector<std::string> looked_up;

class trunk_rates : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    d = named_domain("a.example");
    a = ext(d, "41");
    trunk = row(trunks, {{&col_trunks_name, "Carrier"}, {&col_trunks_domain, n(d)}});
    notes.clear();
    looked_up.clear();
    system_notification_observer = [](const system_notification& note) {
      notes.push_back(n(note.setting) + " " + t(note.subject) + ": " + t(note.text));
    };
    // Rates: "+49" costs 0.10 to connect and 0.05 per 60 s; "*" 1 per 6 s.
    rate_lookup_hook = [](int32_t, const str& number, decimal& connect, int32_t& seconds, decimal& price,
                          str& name) {
      looked_up.push_back(t(number));
      if (number.left(3).equals_cstring("+49")) {
        connect = decimal::parse(str("0.10"));
        seconds = 60;
        price = decimal::parse(str("0.05"));
        name = str("Germany");
        return true;
      }
      if (number.left(3).equals_cstring("+33")) {
        connect = decimal::parse(str("0"));
        seconds = 6;
        price = decimal::parse(str("1"));
        name = str("*");
        return true;
      }
      return false;
    };
  }
  void TearDown() override {
    system_notification_observer = nullptr;
    rate_lookup_hook = nullptr;
    routing_world::TearDown();
  }

  int32_t d = 0, a = 0, trunk = 0;
};

TEST_F(trunk_rates, RateAndCreditDecideTheCode) {
  struct row_case {
    const char* name;
    const char* user_credit;
    const char* domain_credit;
    const char* number;
    bool report;
    int code;
    const char* log;   // "" none
    const char* note;  // "" none
  };
  const row_case cases[] = {
      {"no credit anywhere passes an expensive rate", "", "", "+33123456", true, 0, "", ""},
      {"credit exactly the first charge passes", "0.15", "", "+49301234", true, 0, "", ""},
      {"credit one cent short", "0.14", "", "+49301234", true, 3,
       "Extension 41 has not enough credit for destination sip:+49301234@carrier on trunk Carrier",
       "61 Not enough credit to place the call: Not enough credit to place call from 41@a.example to +49301234.\r\n"},
      {"domain credit when the account has none", "", "0.01", "+49301234", true, 3,
       "Extension 41 has not enough credit for destination sip:+49301234@carrier on trunk Carrier",
       "61 Not enough credit to place the call: Not enough credit to place call from 41@a.example to +49301234.\r\n"},
      {"missing rate reported", "", "", "+1555123", true, 2,
       "No rate found for destination sip:+1555123@carrier on trunk Carrier", ""},
      {"missing rate not reported", "", "", "+1555123", false, 2, "", ""},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    notes.clear();
    users.set(a, col_users_credit, str(c.user_credit), false, false);
    domains.set(d, col_domains_credit, str(c.domain_credit), false, false);
    decimal connect = decimal::parse(str("9")), price;
    int32_t seconds = -1;
    str rate;
    dial_result result{7, str("x")};
    log_capture log(9);
    category_levels levels({log_cat_trunk}, 9);
    std::string dest = std::string("sip:") + c.number + "@carrier";
    check_rate_and_credit(result, d, a, trunk, c.report, str(c.number), str(dest.c_str()), connect, seconds, price,
                          rate);
    EXPECT_EQ(result.code, c.code);
    EXPECT_TRUE(result.text.empty());
    EXPECT_EQ(looked_up.back(), c.number);
    std::vector<std::string> lines = log.texts();
    if (*c.log) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.log);
    } else {
      EXPECT_TRUE(lines.empty());
    }
    if (*c.note) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0], c.note);
    } else {
      EXPECT_TRUE(notes.empty());
    }
    if (c.code == 2) {
      EXPECT_EQ(t(connect.format()), "9");  // as the caller put it
    } else {
      EXPECT_FALSE(rate.empty());
    }
  }
}

}  // namespace
