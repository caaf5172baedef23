// How an account is reached now: its live SIP and WebRTC registrations, its
// Microsoft Teams reach and its app's push tokens, with hot desking applied
// and a connected app not also woken by push; and the subscriptions that
// presence and event notification address.
//
// Every lookup deletes the expired registration rows it meets, so a caller
// must not rely on rows it saw before the call. No state; control thread,
// ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "db/resultset.h"
#include "foundation/str.h"

struct user_contacts {
  resultset regs;      // `registrations` rows to contact (SIP, then WebRTC)
  resultset teams;     // accounts reached through Teams (at most the account)
  resultset tokens;    // `fcmregs` rows whose push token is to be used
  resultset app_regs;  // the registrations among regs of an app connected now
  // app_regs is not counted: its rows are in regs as well.
  bool has_contact() const { return !regs.empty() || !teams.empty() || !tokens.empty(); }
};

user_contacts get_user_push_contacts(uint32_t account);
// The account whose SIP registrations ring for this one: its hot-desking
// target (extension setting cfr, an enabled alias of its domain), else itself.
uint32_t get_cfr_user(uint32_t account);
// False, and the row deleted, once the registration's expiry lies at least
// 1.5 s before now (monotonic ns, taken once per lookup); an empty expiry
// never ends.
bool registration_is_live(int32_t registration, uint64_t now);
// Live subscriptions of the domain towards the target text for the event;
// only regs is filled.
user_contacts get_subscriptions_for_target(uint32_t domain, const str& target, const str& event);
// Live registrations (empty event) or subscriptions of the account.
user_contacts get_user_subscriptions(uint32_t account, const str& event);
