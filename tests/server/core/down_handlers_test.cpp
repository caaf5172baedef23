#include "server/core/kadmel_dispatch.h"

#include <gtest/gtest.h>

#include "server/core/kadmel_dispatch.h"
#include "server/core/registration.h"
#include "server/core/trunks.h"

namespace {

TEST(DownHandlers, RegistrationAndTrunkKindsReachTheirHandlers) {
  install_down_handlers();
  struct Case {
    int kind;
    void (*handler)(const str&);
  } cases[] = {
      {13, soap_delete_trunk},
      {45, soap_register_response},
      {48, soap_reregister_trunk},
      {61, soap_setup_trunk},
      {76, soap_register_policy_set},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(down_handlers[c.kind], c.handler);
  }
  EXPECT_NE(down_handlers[41], nullptr);
  // Up kinds of the same exchange have no server-side handler.
  for (int up : {1, 3, 33, 42, 43, 44, 47, 80, 82}) EXPECT_EQ(down_handlers[up], nullptr) << up;
}

TEST(DownHandlers, ZipPairsTable) {
  std::vector<std::pair<str, str>> pairs = {{str("old"), str("pw")}};
  zip_pairs(pairs, {str("a"), str("b"), str("c")}, {str("1"), str("2")});
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_TRUE(pairs[1].first.equals_cstring("b") && pairs[1].second.equals_cstring("2"));
  zip_pairs(pairs, {str("a")}, {});
  EXPECT_TRUE(pairs.empty());
}

}  // namespace
