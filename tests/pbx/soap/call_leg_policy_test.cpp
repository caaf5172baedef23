#include "pbx/soap/call_leg_policy.h"

#include <gtest/gtest.h>

#include <vector>

#include "bus/soap_queues.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "tests/support/payload_fields.h"

namespace {

class CallLegPolicySender : public ::testing::Test {
 protected:
  void SetUp() override {
    domains.clear();
    domains.set_persist(false);
    saved_ = ctrl_read_registry(reg_max_call_duration);
    ctrl_write_registry(reg_max_call_duration, str("5400"), false);
    posted().clear();
    kadmel_post_observer = [](const str& m) { posted().push_back(m); };
  }
  void TearDown() override {
    kadmel_post_observer = nullptr;
    ctrl_write_registry(reg_max_call_duration, saved_, false);
    domains.clear();
  }
  static std::vector<str>& posted() {
    static std::vector<str> list;
    return list;
  }
  static std::string max_duration_of(const str& message) {
    for (const auto& [tag, value] : soap_parse(message).fields)
      if (tag == 48) return value;
    return "(none)";
  }
  str saved_;
};

TEST_F(CallLegPolicySender, MaximumDurationIsTheDomainsOrTheSystems) {
  int32_t limited = domains.create_row(false);
  domains.set(limited, col_domains_max_call_duration, str("900"), false, false);
  int32_t open = domains.create_row(false);
  domains.set(open, col_domains_max_call_duration, str("0"), false, false);
  post_call_leg_policy(true, false, limited, str("4"), str(), str("x.com"), {});
  post_call_leg_policy(true, false, open, str("4"), str(), str("x.com"), {});
  post_call_leg_policy(true, true, 0, str("4"), str(), str("x.com"), {});
  post_call_leg_policy(false, true, limited, str("4"), str("n"), str("x.com"), {{str("u"), str("p")}});
  ASSERT_EQ(posted().size(), 4u);
  EXPECT_EQ(max_duration_of(posted()[0]), "900");
  EXPECT_EQ(max_duration_of(posted()[1]), "5400");
  EXPECT_EQ(max_duration_of(posted()[2]), "5400");
  soap_parsed refused = soap_parse(posted()[3]);
  EXPECT_EQ(refused.kind, 64);
  EXPECT_EQ(refused.fields, (soap_field_list{{19, "4"}, {55, "false"}}));
}

}  // namespace
