// The extension call and the outside call as their stand-ins carry them
// until the call handler and the external-call port exist: ringing the
// extension's contacts, ring-back, failures and hang-ups of a plain call,
// and the outside number handed to the trunks.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "app/up_handlers.h"
#include "bus/soap_dispatch.h"
#include "db/settings/registry.h"
#include "pbx/attendant_cobj_standin.h"
#include "pbx/extcall_cobj_standin.h"
#include "pbx/trunks/outbound_trunk_call.h"
#include "pbx/ring_user.h"
#include "server/core/call_events.h"
#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

size_t start_dialogs_posted() {
  size_t count = 0;
  for (const str& m : posted_down) count += soap_parse(m).kind == 78;
  return count;
}

call_response response_of(const char* port, int32_t code, const char* reason) {
  call_response r;
  r.port = str(port);
  r.code = code;
  r.reason = str(reason);
  return r;
}

class KindStandins : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    registrations.set_persist(false);
    registrations.clear();
    saved_ring180 = read_registry_unchecked(reg_ring180);
    d = domain();
    alice = account(d, "100");
    bob = account(d, "101");
    c = call(d, "<sip:100@h>", "<sip:101@h>");
    caller = leg(c, alice, true, "5");
    cobjs.set(c, col_cobjs_leg, str::str_int(caller), true, true);
    posted_down.clear();
  }
  void TearDown() override {
    call_outbound_trunk_hook = nullptr;
    set_registry_value(reg_ring180, saved_ring180);
    registrations.clear();
    call_world::TearDown();
  }

  void registration_of(int32_t account_id, const char* contact) {
    row(registrations, {{&col_registrations_contact, contact}, {&str_tuser(), n(account_id)}});
  }
  static const str& str_tuser() {
    static const str name("tuser");
    return name;
  }

  str saved_ring180;
  int32_t d = 0, alice = 0, bob = 0, c = 0, caller = 0;
};

TEST_F(KindStandins, AnExtensionCallRingsEveryRegistration) {
  registration_of(bob, "<sip:101@192.0.2.7>");
  registration_of(bob, "<sip:101@192.0.2.8>");
  registration_of(alice, "<sip:100@192.0.2.9>");
  attendant_cobj(c, 0).incoming_call(bob, false, 0);
  EXPECT_EQ(start_dialogs_posted(), 2u);
  EXPECT_EQ(legs.select2(col_legs_ref, str::str_int(c), col_legs_ext, str::str_int(bob)).size(), 2u);
  EXPECT_TRUE(dialog_states_posted().empty());
  EXPECT_TRUE(cobj_delete_timers.empty());
}

TEST_F(KindStandins, AnExtensionWithoutContactsOrAnAutoAttendantEndsTheCall) {
  attendant_cobj(c, 0).incoming_call(bob, false, 0);
  EXPECT_EQ(dialog_states_posted(), std::vector<std::string>{"5 480 Temporarily Unavailable"});
  int32_t other = call(d, "<sip:100@h>", "<sip:*0@h>", "call-2@phone");
  int32_t other_caller = leg(other, alice, true, "6");
  cobjs.set(other, col_cobjs_leg, str::str_int(other_caller), true, true);
  posted_down.clear();
  attendant_cobj(other, 0).incoming_call(0, false, 0);
  EXPECT_EQ(dialog_states_posted(), std::vector<std::string>{"6 486 Busy Here"});
}

TEST_F(KindStandins, RingingGivesTheCallerRingBack) {
  int32_t trunk = row(trunks, {{&col_trunks_ring180, "true"}});
  for (const auto& [system, on_trunk, expected] :
       {std::tuple{"true", false, "5 180 Ringing"}, std::tuple{"", false, "5 183 Session Progress"},
        std::tuple{"", true, "5 180 Ringing"}}) {
    SCOPED_TRACE(expected);
    set_registry_value(reg_ring180, str(system));
    legs.set(caller, col_legs_trunk, on_trunk ? str::str_int(trunk) : str(), true, true);
    posted_down.clear();
    attendant_cobj(c, 0).on_ringing(response_of("7", 180, "Ringing"));
    extcall_cobj(c, 0).on_ringing(response_of("7", 180, "Ringing"), false, str());
    EXPECT_EQ(dialog_states_posted(), (std::vector<std::string>{expected, expected}));
  }
}

TEST_F(KindStandins, AFailureEndsTheCallOnlyWhenNoOtherCalleeRings) {
  int32_t first = leg(c, bob, false, "7");
  int32_t second = leg(c, bob, false, "8");
  EXPECT_TRUE(attendant_cobj(c, 0).on_connect(response_of("7", 200, "OK"), false));
  attendant_cobj(c, 0).on_failure(486, response_of("7", 486, "Busy Here"), str(), str());
  EXPECT_TRUE(dialog_states_posted().empty()) << "leg 8 still rings";
  hangup_leg(c, first, 486, str("Busy Here"));  // what the response handling does next
  posted_down.clear();
  extcall_cobj(c, 0).on_failure(603, str("Decline"), response_of("8", 603, "Decline"), str());
  EXPECT_EQ(dialog_states_posted(), (std::vector<std::string>{"5 603 Decline", "8 603 Decline"}));
  EXPECT_EQ(t(legs.get(second, col_legs_state)), "terminated");
}

TEST_F(KindStandins, AHangupEndsTheCallWhenTheCallerOrTheLastCalleeLeaves) {
  int32_t first = leg(c, bob, false, "7");
  int32_t second = leg(c, bob, false, "8");
  attendant_cobj(c, 0).on_hangup(first, caller);
  EXPECT_TRUE(dialog_states_posted().empty()) << "leg 8 still rings";
  hangup_leg(c, first, 486, str("Busy Here"));
  posted_down.clear();
  extcall_cobj(c, 0).on_hangup(second, caller);
  EXPECT_EQ(dialog_states_posted(), (std::vector<std::string>{"5 486 Busy Here", "8 486 Busy Here"}));

  int32_t other = call(d, "<sip:100@h>", "<sip:101@h>", "call-2@phone");
  int32_t other_caller = leg(other, alice, true, "9");
  leg(other, bob, false, "10");
  cobjs.set(other, col_cobjs_leg, str::str_int(other_caller), true, true);
  posted_down.clear();
  attendant_cobj(other, 0).on_hangup(other_caller, other_caller);
  EXPECT_EQ(dialog_states_posted(), (std::vector<std::string>{"9 486 Busy Here", "10 486 Busy Here"}));
}

// The server's side of a whole call: two phones of the extension ring, the
// second answers, the first is cancelled, the callee hangs up, and the
// reports of the three ended legs end the call with its record.
TEST_F(KindStandins, TwoRegistrationsRingTheSecondAnswersAndTheCallEnds) {
  install_up_handlers();
  auto report = [](const str& message) {
    auto [kind, payload] = soap_outer(message);
    up_handlers[static_cast<size_t>(kind)](payload);
  };
  registration_of(bob, "<sip:101@192.0.2.7>");
  registration_of(bob, "<sip:101@192.0.2.8>");
  attendant_cobj(c, 0).incoming_call(bob, false, 0);
  resultset rung = legs.select2(col_legs_ref, str::str_int(c), col_legs_ext, str::str_int(bob));
  ASSERT_EQ(rung.size(), 2u);
  int32_t first = rung.first_id();
  int32_t second = 0;
  for (int32_t l : rung) second = l;
  report(build_port_allocated(legs.get(first, col_legs_cid), str("11")));
  report(build_port_allocated(legs.get(second, col_legs_cid), str("12")));
  posted_down.clear();
  cancel_ringing_legs(c, caller, str("5"), second, str("12"));  // what the answer of leg 12 does
  EXPECT_EQ(dialog_states_posted(), (std::vector<std::string>{"11 1487 Request Terminated", "12 200 Ok", "5 200 Ok"}));
  report(build_hangup(11, str("cancel"), str()));
  EXPECT_FALSE(legs.row_exists(first));
  posted_down.clear();
  report(build_hangup(12, str("bye"), str("VQSessionReport: CallTerm")));
  // The ended leg's own port is told too, as hangup_call tells every leg.
  EXPECT_EQ(dialog_states_posted(), (std::vector<std::string>{"5 486 Busy Here", "12 486 Busy Here"}));
  EXPECT_FALSE(legs.row_exists(second));
  EXPECT_TRUE(cobjs.row_exists(c));
  report(build_hangup(5, str("bye"), str()));
  EXPECT_FALSE(cobjs.row_exists(c));
  EXPECT_EQ(legs.row_count(), 0);
  EXPECT_TRUE(cobj_delete_timers.empty());
  EXPECT_EQ(cdr.size(), 1);
}

struct trunk_call {
  int32_t cobj, primary, account, preference;
  std::string number;
  bool cell;
};
std::vector<trunk_call> trunk_calls;
int32_t next_code = 0;

TEST_F(KindStandins, AnOutsideCallFailsUnlessTheTrunksTookIt) {
  cobjs.set(c, col_cobjs_iu, str::str_int(alice), true, true);
  struct Case {
    bool hook;
    int32_t code;
    std::vector<std::string> states;
  } cases[] = {
      {true, 0, {}},
      {true, 5, {}},
      {true, 3, {"5 404 Not Found"}},
      {false, 0, {"5 404 Not Found"}},  // no trunks yet: code 1
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.hook) + " " + std::to_string(k.code));
    legs.set(caller, col_legs_state, str(), true, true);
    posted_down.clear();
    trunk_calls.clear();
    next_code = k.code;
    call_outbound_trunk_hook = nullptr;
    if (k.hook)
      call_outbound_trunk_hook = [](int32_t&, int32_t cobj, int32_t primary, int32_t account, const str& number,
                                    int32_t preference, bool cell) {
        trunk_calls.push_back({cobj, primary, account, preference, t(number), cell});
        return dial_result{next_code, str()};
      };
    extcall_cobj(c, 0).start(str("+4930123456"));
    EXPECT_EQ(dialog_states_posted(), k.states);
    if (k.hook) {
      ASSERT_EQ(trunk_calls.size(), 1u);
      EXPECT_EQ(trunk_calls[0].cobj, c);
      EXPECT_EQ(trunk_calls[0].primary, caller);
      EXPECT_EQ(trunk_calls[0].account, alice);
      EXPECT_EQ(trunk_calls[0].preference, INT32_MIN);
      EXPECT_EQ(trunk_calls[0].number, "+4930123456");
      EXPECT_FALSE(trunk_calls[0].cell);
    }
  }
  legs.set(caller, col_legs_state, str(), true, true);
  posted_down.clear();
  trunk_calls.clear();
  extcall_cobj(c, 0).start(str());  // the DISA dialogue is not there yet
  EXPECT_TRUE(trunk_calls.empty());
  EXPECT_EQ(dialog_states_posted(), std::vector<std::string>{"5 486 Busy Here"});
}

}  // namespace
