// Small questions call routing, the trunks and the call-object kinds ask
// before they ring, connect or transfer: the live legs of a call, whether
// an extension may be offered one more call, packet capture settings of
// trunks and extensions, the credentials a trunk answers challenges with,
// and the expansion of an account's destination template.
//
// Control side, ctrl_run_mutex held; no state of its own.
#pragma once

#include <cstdint>

#include "bus/post_in_dialog.h"
#include "foundation/str.h"

// The first leg of the call (ascending id) other than leg that is not
// terminated; leg 0 stands for the primary leg. 0 when none.
int32_t find_active_leg(int32_t cobj, int32_t leg);
// cobjs leg as a number; 0 when empty or the call is gone.
int32_t cobj_primary_leg(int32_t cobj);

// Whether the extension may be offered one more call: its call waiting
// (cw "false", "internal", "external", checked when check_call_waiting),
// its number of lines, or no call at all for a single-call offer. internal:
// the calling leg belongs to an extension.
bool extension_can_take_call(int32_t account, bool check_call_waiting, bool single_call, bool internal);

// Appends the trunk's registration user (else its account) and password.
void get_trunk_reg_accounts(int32_t trunk, credential_pairs& list);
// Lets the server answer challenges in the leg's dialog with the trunk's
// credentials; nothing for an empty or zero trunk text.
void set_dialog_credentials_from_trunk(const str& port, const str& trunk);

// $$ a dollar sign, $a the ANI, $u the name, $1 $2 $3 the free parameters
// of the account, $f the caller's number alone; any other letter is dropped.
// Empty when the account is 0 or a value used is empty.
str expand_account_macros(const str& pattern, int32_t account, const str& caller);

// A capture setting: empty (off), "true" (on), or "<expiry %d.%03d>
// <seconds asked>", on until the expiry.
bool capture_setting_active(const str& value);
// The trunk's pcap; a value no longer in force is emptied.
bool trunk_capture_active(int32_t trunk);
// A number of seconds becomes "<now + seconds> <seconds>"; anything else is
// stored as it stands.
str capture_setting_for_storage(const str& value);
