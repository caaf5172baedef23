// Ringing an account: one outgoing leg per contact that may take the call
// (the account behind the domain's Teams trunk, each SIP or WebRTC
// registration, each push registration of the mobile app), each recorded in
// table legs and started with one start-dialog message; and the end of the
// ringing when one of those legs answers.
//
// Ringing arms no timer: how long the legs ring and what follows is the
// calling call-object kind's business. Control side, ctrl_run_mutex held
// (the To-header rule's cache relies on it); nothing here waits for the
// server side.
#pragma once

#include <cstdint>

#include "db/resultset.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"

// The port of the system's HTTP (secure false) or HTTPS web listener for a
// raw address of that family, 0 for none; installed by app/ at start-up
// (the listeners belong to the program), null reads as 0.
extern int32_t (*read_web_port)(bool secure, const str& address);

// The new legs (empty when nothing rings). caller_leg is the leg whose
// port the new legs refer to, normally the call's primary leg; user is the
// rung account; secure goes to every new leg; keep_from keeps the From even
// when the caller withholds the identity.
resultset ring_user(const resultset_triple& targets, int32_t cobj, int32_t caller_leg, const name_addr& from,
                    const name_addr& to, int32_t user, bool secure, bool keep_from);
// The same with the caller's preferred identity (the caller leg's ppi),
// forwarded when the domain's extn_pai is "true".
resultset ring_user_registrations(const resultset_triple& targets, int32_t cobj, int32_t caller_leg,
                                  const name_addr& from, const name_addr& to, const str& ppi, int32_t user,
                                  bool secure, bool keep_from);

// The system's own mobile app: "BrixaPhone/..." followed by a word that
// begins "iOS/" or "Android/".
bool is_mobile_app_user_agent(const str& user_agent);
// Whether calls to a device with this user agent carry the callee's own
// alias in the To header (system setting toheader_ua: words, a trailing "*"
// makes a prefix, double quotes and backslashes quote).
bool to_header_rewrite_for_ua(int32_t domain, const str& user_agent);

// answered_leg has answered: every other ringing leg ends with 1487 (the
// server answers 487 marked "cancel elsewhere" on it) except the primary
// leg and legs held by a Teams transfer, and the primary and the answered
// leg are connected. Legs are row ids, *_id their port texts.
// joined_leg is not 0 when a pickup has already connected answered_leg with
// that leg (drop_call_after_connect): it stays too, and the pair is not
// connected a second time.
void cancel_ringing_legs(int32_t cobj, int32_t primary_leg, const str& primary_leg_id, int32_t answered_leg,
                         const str& answered_leg_id, int32_t joined_leg = 0);
