// The call-object time-out list: replacement, cancel and kept entries as
// tables of steps, and the run of a due entry.
#include "pbx/cobj_timeouts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pbx/call_end.h"
#include "pbx/call_object.h"
#include "pbx/cobj_kind_standin.h"
#include "tests/pbx/call_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

// "c<cobj> l<leg> <type>[ keep]" of every pending entry, in list order.
std::vector<std::string> pending() {
  std::vector<std::string> out;
  for (const cobj_timeout& e : cobj_timeouts)
    out.push_back("c" + n(static_cast<int32_t>(e.cobj)) + " l" + n(static_cast<int32_t>(e.leg)) + " " + t(e.type) +
                  (e.keep ? " keep" : ""));
  return out;
}

class CobjTimeouts : public call_world {};

TEST_F(CobjTimeouts, ArmingReplacesAndCancelKeepsWhatIsKept) {
  const str next("next_stage"), ring("ring"), tocrg("tocrg");
  struct Case {
    const char* name;
    std::function<void()> steps;
    std::vector<std::string> expected;
  } cases[] = {
      {"re-arming a type leaves only the second entry",
       [&] {
         cobj_set_timeout(1, 5000, next, str("a"), false);
         cobj_set_timeout(1, 5000, next, str("b"), false);
       },
       {"c1 l0 next_stage"}},
      {"a call-object time-out removes a leg time-out of its type",
       [&] {
         leg_set_timeout(1, 7, 5000, ring, str(), false);
         cobj_set_timeout(1, 5000, ring, str(), false);
       },
       {"c1 l0 ring"}},
      {"a leg time-out leaves the call-object time-out of its type",
       [&] {
         cobj_set_timeout(1, 5000, ring, str(), false);
         leg_set_timeout(1, 7, 5000, ring, str(), false);
         leg_set_timeout(1, 8, 5000, ring, str(), false);
         leg_set_timeout(1, 7, 5000, ring, str(), false);
       },
       {"c1 l0 ring", "c1 l8 ring", "c1 l7 ring"}},
      {"re-arming a kept type adds a second entry",
       [&] {
         leg_set_timeout(1, 7, 60000, tocrg, str("false"), true);
         leg_set_timeout(1, 7, 60000, tocrg, str("true"), true);
       },
       {"c1 l7 tocrg keep", "c1 l7 tocrg keep"}},
      {"the ordinary cancel leaves kept entries and other calls",
       [&] {
         cobj_set_timeout(1, 5000, next, str(), false);
         leg_set_timeout(1, 7, 60000, tocrg, str(), true);
         cobj_set_timeout(2, 5000, next, str(), false);
         cancel_cobj_timeouts(1, false);
       },
       {"c1 l7 tocrg keep", "c2 l0 next_stage"}},
      {"cancel with all removes kept entries too",
       [&] {
         leg_set_timeout(1, 7, 60000, tocrg, str(), true);
         cobj_set_timeout(1, 5000, next, str(), false);
         cancel_cobj_timeouts(1, true);
       },
       {}},
      {"types compare byte for byte",
       [&] {
         cobj_set_timeout(1, 5000, str("Ring"), str(), false);
         cobj_set_timeout(1, 5000, ring, str(), false);
         cobj_cancel_timeout(1, str("ring "));
       },
       {"c1 l0 Ring", "c1 l0 ring"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_cobj_timeouts();
    c.steps();
    EXPECT_EQ(pending(), c.expected);
    for (cobj_timeout& e : cobj_timeouts) {
      EXPECT_TRUE(e.t.is_armed());
      EXPECT_EQ(e.t.queue, &ctrl_timer_queue);
    }
  }
}

TEST_F(CobjTimeouts, RemovingAnEntryTakesItsTimerOffTheQueue) {
  cobj_set_timeout(1, 5000, str("next_stage"), str(), false);
  const timer* armed = &cobj_timeouts.front().t;
  EXPECT_GE(cobj_timeouts.front().t.seconds_left(), 4);
  bool queued = false;
  for (const auto& [due, entry] : ctrl_timer_queue.entries) queued |= entry.owner == armed;
  EXPECT_TRUE(queued);
  cobj_cancel_timeout(1, str("next_stage"));
  EXPECT_TRUE(cobj_timeouts.empty());
  for (const auto& [due, entry] : ctrl_timer_queue.entries) EXPECT_NE(entry.owner, armed);
}

// The kind handlers the time-outs reached, as "<kind> on_timeout <args>".
std::vector<std::string>& handled() {
  static std::vector<std::string> seen_handlers;
  return seen_handlers;
}

class CobjTimeoutRuns : public CobjTimeouts {
 protected:
  void SetUp() override {
    CobjTimeouts::SetUp();
    handled().clear();
    cobj_kind_observer = [](const char* handler, int32_t, const str& args) {
      handled().push_back(std::string(handler) + " " + t(args));
    };
  }
  void TearDown() override {
    cobj_kind_observer = nullptr;
    CobjTimeouts::TearDown();
  }
  int32_t call_of_kind(const char* kind) {
    int32_t c = call(domain(), "<sip:a@h>", "<sip:b@h>");
    cobjs.set(c, col_cobjs_type, str(kind), true, true);
    return c;
  }
};

TEST_F(CobjTimeoutRuns, EachKindGetsItsTimeoutWithItsArguments) {
  struct Case {
    const char* kind;
    std::vector<std::string> expected;
  } cases[] = {
      {"attendant", {"attendant on_timeout next_stage x"}},
      {"hunt", {"hunt on_timeout next_stage x"}},
      {"hoot", {"hoot on_timeout 9 next_stage x"}},
      {"extcall", {"extcall on_timeout next_stage x 9"}},
      {"conference", {"conference on_timeout next_stage x"}},
      {"acd", {"acd on_timeout next_stage x"}},
      {"mailbox", {"mailbox on_timeout next_stage x"}},
      {"caller", {"caller on_timeout next_stage x 9"}},
      {"ivrnode", {"ivrnode on_timeout next_stage x"}},
      {"alert", {"alert on_timeout next_stage x"}},
      {"orbit", {"orbit on_timeout next_stage x"}},
      {"srvflag", {"srvflag on_timeout next_stage x"}},
      {"starcode", {}},
      {"", {}},
      {"Hunt", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    handled().clear();
    int32_t cobj = call_of_kind(c.kind);
    leg_set_timeout(static_cast<uint32_t>(cobj), 9, 1000, str("next_stage"), str("x"), false);
    log_capture log;
    obj_callback_function(static_cast<int32_t>(cobj_timeouts.back().seq));
    EXPECT_EQ(handled(), c.expected);
    // Logged whether or not a kind takes it.
    EXPECT_TRUE(log.has("Call " + n(cobj) + ": Timeout type=" + c.kind + " arg1=next_stage arg2=x"));
    EXPECT_TRUE(cobj_timeouts.empty());
  }
}

TEST_F(CobjTimeoutRuns, ADueEntryRunsOnceKeptOrNot) {
  int32_t c = call_of_kind("hunt");
  uint32_t cobj = static_cast<uint32_t>(c);
  cobj_set_timeout(cobj, 1000, str("next_stage"), str("x"), false);
  cobj_set_timeout(cobj, 1000, str("reminder"), str("y"), true);
  int32_t once = static_cast<int32_t>(cobj_timeouts.front().seq);
  int32_t kept = static_cast<int32_t>(cobj_timeouts.back().seq);
  EXPECT_TRUE(cobj_has_timeout(cobj, str("reminder")));
  obj_callback_function(once);
  obj_callback_function(kept);
  log_capture log;
  obj_callback_function(kept);
  obj_callback_function(once);
  EXPECT_EQ(handled(), (std::vector<std::string>{"hunt on_timeout next_stage x", "hunt on_timeout reminder y"}));
  // A spent kept entry leaves the list: nothing piles up per run.
  EXPECT_TRUE(cobj_timeouts.empty());
  EXPECT_FALSE(cobj_has_timeout(cobj, str("reminder")));
  EXPECT_TRUE(log.has("Call object callback " + n(kept) + " could not be executed"));
  EXPECT_TRUE(log.has("Call object callback " + n(once) + " could not be executed"));
}

TEST_F(CobjTimeoutRuns, TheHandlerMayArmItsOwnTypeAgain) {
  int32_t c = call_of_kind("hunt");
  cobj_kind_observer = [](const char*, int32_t cobj, const str& args) {
    cobj_set_timeout(static_cast<uint32_t>(cobj), 3000, args.field(0, ' '), str("again"), false);
  };
  cobj_set_timeout(static_cast<uint32_t>(c), 1000, str("ivrto"), str(), false);
  uint32_t first = cobj_timeouts.front().seq;
  obj_callback_function(static_cast<int32_t>(first));
  ASSERT_EQ(cobj_timeouts.size(), 1u);
  EXPECT_EQ(cobj_timeouts.front().type, str("ivrto"));
  EXPECT_EQ(cobj_timeouts.front().arg, str("again"));
  EXPECT_GT(cobj_timeouts.front().seq, first);
  EXPECT_TRUE(cobj_timeouts.front().t.is_armed());
}

TEST_F(CobjTimeoutRuns, EntriesOfGoneCallsLeaveTheList) {
  struct Case {
    const char* name;
    std::function<void(int32_t)> remove;
  } cases[] = {
      // The row went without its time-outs: the run finds the call gone.
      {"row deleted behind the list", [](int32_t c) { cobjs.delete_row(c); }},
      // The deletion of the call takes its entries at once, kept ones too.
      {"call object deleted", [](int32_t c) { delete_cobj(c); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clear_cobj_timeouts();
    handled().clear();
    int32_t c = call_of_kind("hunt");
    int32_t other = call_of_kind("hunt");
    cobj_set_timeout(static_cast<uint32_t>(c), 1000, str("next_stage"), str(), false);
    leg_set_timeout(static_cast<uint32_t>(c), 4, 60000, str("tocrg"), str("true"), true);
    cobj_set_timeout(static_cast<uint32_t>(other), 1000, str("next_stage"), str(), false);
    int32_t seq = static_cast<int32_t>(cobj_timeouts.front().seq);
    k.remove(c);
    log_capture log;
    obj_callback_function(seq);
    obj_callback_function(seq + 1);
    EXPECT_TRUE(handled().empty());
    EXPECT_TRUE(log.has("Call object callback " + n(seq) + " could not be executed"));
    ASSERT_EQ(cobj_timeouts.size(), 1u);
    EXPECT_EQ(cobj_timeouts.front().cobj, static_cast<uint32_t>(other));
    EXPECT_FALSE(cobj_has_timeout(static_cast<uint32_t>(c), str("tocrg")));
  }
}

TEST_F(CobjTimeouts, HasTimeoutSeesKeptEntriesOfAnyLegButNotOtherCalls) {
  cobj_set_timeout(1, 5000, str("next_stage"), str(), false);
  leg_set_timeout(1, 7, 5000, str("tocrg"), str("false"), true);
  leg_set_timeout(2, 7, 5000, str("ring"), str(), false);
  cobj_cancel_timeout(1, str("tocrg"));
  EXPECT_TRUE(cobj_has_timeout(1, str("next_stage")));
  EXPECT_TRUE(cobj_has_timeout(1, str("tocrg")));
  EXPECT_FALSE(cobj_has_timeout(1, str("ring")));
  EXPECT_TRUE(cobj_has_timeout(2, str("ring")));
  EXPECT_FALSE(cobj_has_timeout(3, str("ring")));
  cancel_cobj_timeouts(1, false);
  EXPECT_TRUE(cobj_has_timeout(1, str("tocrg")));
  EXPECT_FALSE(cobj_has_timeout(1, str("next_stage")));
  cancel_cobj_timeouts(1, true);
  EXPECT_FALSE(cobj_has_timeout(1, str("tocrg")));
  EXPECT_EQ(pending(), std::vector<std::string>{"c2 l7 ring"});
}

TEST_F(CobjTimeouts, SequenceIdsGoOnAfterTheListIsEmptied) {
  cobj_set_timeout(1, 1000, str("a"), str(), false);
  uint32_t before = cobj_timeouts.back().seq;
  clear_cobj_timeouts();
  EXPECT_TRUE(cobj_timeouts.empty());
  cobj_set_timeout(1, 1000, str("a"), str(), false);
  EXPECT_EQ(cobj_timeouts.back().seq, before + 1);
}

TEST_F(CobjTimeouts, RowTestsOfCallsAndLegs) {
  int32_t d = domain();
  int32_t c = call(d, "<sip:a@h>", "<sip:b@h>");
  int32_t l = leg(c, 0, true, "4");
  EXPECT_TRUE(cobj_exists(c));
  EXPECT_TRUE(leg_exists(l));
  EXPECT_FALSE(cobj_exists(0));
  EXPECT_FALSE(leg_exists(-1));
  EXPECT_EQ(cobj_domain(c), d);
  cobjs.delete_row(c);
  EXPECT_EQ(cobj_domain(c), 0);
  // The tables refuse to create a row by writing to it.
  cobjs.set(c, col_cobjs_state, str("idle"), true, true);
  legs.set(l + 50, col_legs_state, str("alerting"), true, true);
  EXPECT_FALSE(cobjs.row_exists(c));
  EXPECT_FALSE(legs.row_exists(l + 50));
}

}  // namespace
