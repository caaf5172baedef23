#include "pbx/registration_permissions.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/pbx/accounts_world.h"

namespace call_test {
namespace {

class registration_permissions : public accounts_world {
 protected:
  void SetUp() override {
    accounts_world::SetUp();
    d = named_domain("a.example");
    watcher = ext(d, "41");
  }
  // A group of the domain with the words, the watcher as its member;
  // "public" admits every target, "specific" (without access rows) none.
  void group(const char* scope, std::initializer_list<const char*> words) {
    const int32_t g = row(groups, {{&col_groups_domain, n(d)}, {&col_groups_scope, scope}});
    row(group_members, {{&col_group_members_ref, n(g)}, {&col_group_members_user, n(watcher)}});
    for (const char* word : words)
      row(group_permissions, {{&col_group_permissions_ref, n(g)}, {&col_group_permissions_name, word}});
  }
  // An account of the type whose type-table row has the cell.
  int32_t group_account(const char* name, const char* type, table& tb, const str& column, const char* value) {
    const int32_t a = ext(d, name, {}, type);
    const int32_t sub = tb.create_row(false);
    tb.set(sub, column, str(value), false, false);
    users.set(a, col_users_id, str::str_int(sub), false, false);
    return a;
  }
  int32_t d = 0;
  int32_t watcher = 0;
};

TEST_F(registration_permissions, WatchAndPickupByPermission) {
  struct Case {
    const char* blf_scope;
    const char* pickup_scope;
    bool watch;
    bool pickup;
  } cases[] = {
      {"specific", "specific", false, false},
      {"public", "specific", true, false},  // blf lets watch, not pick up
      {"specific", "public", true, true},   // pickup lets both
      {"public", "public", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.blf_scope) + "/" + c.pickup_scope);
    groups.clear();
    group_members.clear();
    group_permissions.clear();
    group(c.blf_scope, {"blf"});
    group(c.pickup_scope, {"pickup"});
    const int32_t target = ext(d, "42");
    EXPECT_EQ(may_watch_account(target, watcher), c.watch);
    EXPECT_EQ(may_pickup_account(target, watcher), c.pickup);
  }
}

TEST_F(registration_permissions, AGroupsOwnPeopleNeedNoPermission) {
  group("specific", {"blf", "pickup"});  // refuses every target by permission
  struct Case {
    const char* name;
    int32_t group;
    bool member;
  } cases[] = {
      {"ACD agent by all_agents", group_account("600", "acds", acds, col_acds_all_agents, "40 41"), true},
      {"ACD agent in a pool without condition", group_account("601", "acds", acds, col_acds_pool1, "41"), false},
      {"hunt member of stage 2", group_account("500", "hunts", hunts, col_hunts_st2_ext, " 41 "), true},
      {"hunt without the watcher", group_account("501", "hunts", hunts, col_hunts_st1_ext, "40"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(may_watch_account(c.group, watcher), c.member);
    EXPECT_EQ(may_pickup_account(c.group, watcher), c.member);
  }
  const int32_t pool = group_account("602", "acds", acds, col_acds_pool1, "41");
  acds.set(users.get(pool, col_users_id).to_int(), col_acds_cond1, str("x"), false, false);
  EXPECT_TRUE(may_pickup_account(pool, watcher)) << "a pool with a condition counts";
}

TEST_F(registration_permissions, OriginRecordsAndRemovalByCallId) {
  const int32_t leg = row(legs, {{&col_legs_source, "udp:10.0.0.1:5060"}});
  EXPECT_EQ(t(extlog_session_for_leg(leg).get(str("ipadr"))), "udp:10.0.0.1:5060");
  EXPECT_EQ(t(extlog_session_for_leg(9999).get(str("ipadr"))), "");

  const int32_t empty_id = row(registrations, {{&col_registrations_callid, ""}, {&col_registrations_adr, "a0"}});
  const int32_t first = row(registrations, {{&col_registrations_callid, "c1"}, {&col_registrations_adr, "a1"},
                                            {&col_registrations_event, "dialog"}});
  const int32_t second = row(registrations, {{&col_registrations_callid, "c1"}});
  EXPECT_EQ(t(extlog_session_for_registration(first).get(str("ipadr"))), "a1");

  delete_registration_by_callid(str("nothing"));
  delete_registration_by_callid(str());
  EXPECT_TRUE(registrations.row_exists(empty_id)) << "the empty Call-ID names no row";
  delete_registration_by_callid(str("c1"));
  EXPECT_FALSE(registrations.row_exists(first)) << "a subscription goes too";
  EXPECT_TRUE(registrations.row_exists(second)) << "only the first match";
}

}  // namespace
}  // namespace call_test
