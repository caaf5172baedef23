// The account tests' world: the routing world plus the registration tables
// and the type tables of accounts that are no extensions.
//
// Header-only, for pbx_tests; everything runs on the test's thread.
#pragma once

#include <vector>

#include "tests/pbx/routing_world.h"

namespace call_test {

class accounts_world : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    for (table* tb : more_tables()) {
      tb->set_persist(false);
      tb->clear();
    }
  }
  void TearDown() override {
    for (table* tb : more_tables()) tb->clear();
    routing_world::TearDown();
  }
  static std::vector<table*> more_tables() { return {&hunts, &registrations, &fcmregs, &regidx}; }
};

}  // namespace call_test
