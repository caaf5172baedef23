// Who a new registrar Call-ID belongs to and how its requests authenticate:
// the answer (down kind 76) to the registrar's question (up kind 33), and the
// credential pairs of an account that the policy, ringing and call
// authentication send down.
//
// No state: every answer is made from the tables as they stand. Callback or
// control thread, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "bus/post_registration.h"
#include "foundation/str.h"

// Posts exactly one kind-76 answer for the record's Call-ID. (The record's
// type shares this name: refer to it as `struct register_policy_request`
// where this header is seen.)
void register_policy_request(const struct register_policy_request& record);

// Appends the account's pairs: (name, SIP password), (name, web password)
// when that one is strong and needs no second factor, then (adr, pass) of
// each of the account's `macs` rows in ascending row order.
void get_user_credentials(uint32_t account, const str& name, credential_pairs& list);
