// Leg creation and the state changes of calls and legs, with what every
// change tells the rest of the system: dialog states of the phones, the
// domain's call-state event, the script call events, the CRM ringing report
// (once per call and extension) and the call and leg counters.
//
// Calls between two extensions of the same domain raise no call events.
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "foundation/str.h"

// Call-ID of a call (cobjs id) -> extensions whose ringing the CRM was told.
extern std::map<str, std::set<int32_t>> crm_notified;

// A new leg of the call, saved once; its state is empty. Returns its row id.
int32_t add_leg(bool inbound, const str& port, const str& call_id, const str& from, const str& to,
                const str& user_agent, int32_t cobj, bool secure);
// "idle", "alerting" or "connected"; stamps t0 on the first write and t1 on
// the first "connected".
void set_call_state(int32_t cobj, const str& state);
void notify_call_state(int32_t cobj);
// A terminated leg keeps "terminated" in its row, but the events of the new
// name are still raised.
void notify_leg_state(int32_t leg, const str& state);
void publish_leg_state(int32_t leg);
// Both the original caller and callee are extensions of the call's domain.
bool is_internal_call(int32_t cobj);

// The current numbers of calls and legs, system-wide and in the domain.
void record_call_counters(int32_t domain);
