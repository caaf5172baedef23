#include "bus/post_trunk.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/soap_fields.h"

namespace {

using namespace trunk_msg;

// Every text field filled with its own tag number, so the order and the
// tag of each field show in the message.
trunk_setup numbered() {
  trunk_setup t;
  t.domain_id = 9;
  t.sip_port = 5062;
  for (int i = 0; i < trunk_setup_row_count; ++i)
    t.*trunk_setup_rows[i].field = str::format("v%d", fmt_int(trunk_setup_rows[i].tag));
  return t;
}

TEST(PostTrunk, SetupCarriesEveryFieldInOrder) {
  soap_fields m = read_soap(build_setup_trunk(numbered()));
  EXPECT_EQ(m.kind, kind_setup_trunk);
  const int expected_order[] = {43, 85, 147, 41, 149, 1, 114, 153, 95, 91, 50, 56, 76, 70, 118, 120,
                                7, 31, 143, 171, 166, 46, 157, 163, 156, 158, 68, 38, 40, 105, 89, 3,
                                44, 37, 10, 35, 167, 24, 124, 125, 123, 14, 129, 130, 168, 170, 172};
  ASSERT_EQ(m.fields.size(), sizeof(expected_order) / sizeof(expected_order[0]));
  for (size_t i = 0; i < m.fields.size(); ++i) {
    SCOPED_TRACE(i);
    const int tag = expected_order[i];
    EXPECT_EQ(m.fields[i].first, tag);
    if (tag == tag_domain_id)
      EXPECT_EQ(m.fields[i].second, "9");
    else if (tag == tag_sip_port)
      EXPECT_EQ(m.fields[i].second, "5062");
    else
      EXPECT_EQ(m.fields[i].second, "v" + std::to_string(tag));
  }
}

TEST(PostTrunk, SetupLeavesOutOnlyTheOptionalEmptyFields) {
  trunk_setup t;  // every text empty
  soap_fields m = read_soap(build_setup_trunk(t));
  std::set<int> sent;
  for (const auto& [tag, value] : m.fields) sent.insert(tag);
  for (int optional : {38, 40, 105, 89, 3, 24}) {
    SCOPED_TRACE(optional);
    EXPECT_EQ(sent.count(optional), 0u);
  }
  EXPECT_EQ(m.fields.size(), 47u - 6u);
  EXPECT_EQ(m.all(tag_sip_port), std::vector<std::string>{"0"});
}

TEST(PostTrunk, DeleteAndReregisterTable) {
  struct Case {
    const char* name;
    str message;
    int32_t kind;
  } cases[] = {
      {"delete", build_delete_trunk(str("12")), kind_delete_trunk},
      {"reregister", build_reregister_trunk(str("12")), kind_reregister_trunk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soap_fields m = read_soap(c.message);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.fields, (soap_field_list{{tag_name, "12"}}));
  }
}

std::vector<std::string> deleted_trunks;

TEST(PostTrunk, DeleteIsObservable) {
  deleted_trunks.clear();
  on_post_delete_trunk = [](const str& id) { deleted_trunks.emplace_back(id.data(), id.length()); };
  post_delete_trunk(str("7"));
  on_post_delete_trunk = nullptr;
  EXPECT_EQ(deleted_trunks, std::vector<std::string>{"7"});
}

}  // namespace
