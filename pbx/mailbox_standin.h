// Mailbox services the account code calls: the names of an account's
// recorded-name and greeting files, message deletion and the
// message-waiting state.
//
// Stand-in until the mailbox subsystem exists: the file names are final;
// delete_message removes the row and posts the deletion of its files;
// update_mwi_state only tells an observer that tests install. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

str recorded_name_file(int32_t account);
str personal_greeting_file(int32_t account, const str& greeting);

void delete_message(int32_t message);
void update_mwi_state(int32_t account);
// The call object's diversion becomes "<sip:user@domain>;reason="..."" of
// the account, as a call diverted to that mailbox shows it.
void set_unconditional_diversion(int32_t cobj, int32_t account, const str& reason);

// Sees every call of update_mwi_state. Null in the program, which records
// nothing; a test sets it to observe the calls.
extern void (*mwi_update_observer)(int32_t account);
