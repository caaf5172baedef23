// Dialling: the one way an existing call object is sent to a dialled
// number, whoever dials (a phone, a call handler or auto attendant, an ACD,
// a hunt group, a keypad redirection, a transfer, incoming routing).
//
// In a fixed order the number is a dial-plan pass-through code, a feature
// code or star code, an emergency number, an account of the caller's
// domain, a mailbox-access number or an outside number; the call object
// then gets the matching kind (`type`, owner `iu`, alias `il`) and that kind
// is started. dial_number never creates a call object, and reports only
// through the call object's cells and the messages it posts.
//
// Control side, ctrl_run_mutex held; runs synchronously inside the event
// that caused the dialling, and only queues messages to the server side.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// user: the account dialling (0: a trunk caller or a system call);
// dial_plan: a `dial_plan` row id (0 or a missing row allowed); number: as
// dialled, not cleaned.
void dial_number(int32_t user, int32_t dial_plan, int32_t cobj, const str& number);

// Test seam, null in the program: when set, dial_number hands it its
// arguments and does nothing else, so the tests of its callers (incoming
// routing) see the routing decision alone.
extern void (*dial_number_observer)(int32_t user, int32_t dial_plan, int32_t cobj, const str& number);

// The dial plan the account dials with: the ACD's for a logged-in agent set
// to use it, a hotel room's by its check-in state, else the account's own;
// the domain's default when that row does not exist; 0 for none.
int32_t get_dial_plan_for_user(int32_t user);

// Tells every trunk leg of the call whose trunk asks for it (`info_agent`)
// that the ACD agent is now connected, unless the call's `ia` already names
// that agent.
void send_agent_connect_event(int32_t cobj, int32_t agent);
