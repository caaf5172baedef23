// Placing one outgoing call for a service account (auto attendant, ACD, hunt
// group, IVR node, the external-call port, or a call the system places
// itself) on an existing call object: permission, do-not-call lists, Teams
// numbers, the dial plan, the domain's trunk call maximum, rate and credit,
// a CO line, the INVITE headers of the trunk, then a new leg and the
// start-dialog message down. A local destination is rung (extension) or
// handed to the user dialling; the loopback pseudo-trunk sends the call back
// into the system.
//
// Control side, ctrl_run_mutex held, on the calling call handler's thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/trunks/dial_result.h"

// dial_result codes of call_outbound_trunk.
enum dial_code : int32_t {
  dial_started = 0,         // trunk or loopback leg made, or the extension rung
  dial_no_destination = 1,
  dial_no_rate = 2,
  dial_no_credit = 3,
  dial_unreachable = 4,     // no CO line, or the extension cannot take it
  dial_handed_to_user = 5,  // a local account that is no extension
  dial_forbidden = 6,       // mailbox-only caller, dial plan, trunk call maximum
  dial_user_dnc = 7,
  dial_domain_dnc = 8,
};

// new_leg receives the leg the call created (the first leg rung for an
// extension) and is left as it was when none was; preference: only dial-plan
// rules of a higher preference are tried (INT32_MIN: all); cell: the new
// trunk leg goes to a cell phone.
void call_outbound_trunk(dial_result& result, int32_t& new_leg, int32_t cobj, int32_t primary_leg, int32_t account,
                         const str& number, int32_t preference, bool cell);

// The do-not-call lists: the first address-book entry holding the global
// number (under number, else mobile, else fax) decides by its `dnc`.
bool is_on_user_dnc_list(int32_t domain, int32_t account, const str& global_number);
bool is_on_domain_dnc_list(int32_t domain, const str& global_number);

// A number whose third ';' field is "x-m=<value>" goes to the Teams trunk.
bool is_teams_number(const str& number);

// Test seam, null in the program: when set it decides the outcome instead.
extern dial_result (*call_outbound_trunk_hook)(int32_t& new_leg, int32_t cobj, int32_t primary_leg, int32_t account,
                                               const str& number, int32_t preference, bool cell);
