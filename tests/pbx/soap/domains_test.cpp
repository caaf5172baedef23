// The domain list as the control side sends it: read from the tables
// domains and domain_alias, one record per domain in row order.
#include "pbx/soap/domains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bus/soap_message.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "tests/support/down_messages.h"
#include "tests/support/test_util.h"

namespace {

TEST(ReplicateDomains, EveryDomainWithItsAliasesInRowOrder) {
  take_down_messages();
  const int32_t first = domains.create_row(false);
  const int32_t bare = domains.create_row(false);
  const int32_t last = domains.create_row(false);
  auto alias = [](int32_t domain, const char* name) {
    int32_t row = domain_alias.create_row(false);
    domain_alias.set(row, col_domain_alias_domain, str::str_int(domain), false, false);
    domain_alias.set(row, col_domain_alias_name, str(name), false, false);
  };
  alias(last, "c.example");
  alias(first, "a.example");
  alias(first, "b.example");

  std::vector<domain_names> read = read_domain_names();
  post_replicate_domains();
  std::vector<str> posted = take_down_messages();

  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].id, first);
  EXPECT_EQ(read[1].id, bare);
  EXPECT_TRUE(read[1].names.empty()) << "a domain without aliases is its row id alone";
  EXPECT_EQ(read[2].id, last);
  std::vector<std::string> names = to_std(read[0].names);
  std::sort(names.begin(), names.end());  // the order within a record is not relied on
  EXPECT_EQ(names, (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_EQ(to_std(read[2].names), (std::vector<std::string>{"c.example"}));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], build_replicate_domains(read));

  domain_alias.clear();
  for (int32_t id : {first, bare, last}) domains.delete_row(id);
  post_replicate_domains();
  posted = take_down_messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], soap_tlv(46, str())) << "no domains: an empty payload";
}

}  // namespace
