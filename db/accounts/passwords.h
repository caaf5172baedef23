// Password and PIN rules of accounts: strength tests steered by the setting
// password_policy, and the history of an extension's SIP and web passwords
// (columns sip_hist and web_hist of its extensions row), which holds SHA-256
// digests only, never the passwords.
//
// No state of their own. Control-side code (ctrl_run_mutex); the settings
// are read with ctrl_read_registry, so never while holding srv_run_mutex.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Acceptable under the current policy ("medium": score 120, "high": 200,
// any other policy: everything passes).
bool check_password_strength(const str& password);
// Acceptable under the current policy ("medium": 4 digits and score 4,
// "high": 6 and 6, any other policy: everything passes).
bool check_pin_strength(const str& pin);

// The score of one character class: every byte of the class that does not
// follow a byte within one code of itself adds the class size.
int password_class_score(const str& password, const str& chars, int size);

// The history text's entry form: 64 lower-case hex digits of SHA-256.
str password_digest_text(const str& password);

// True when the password's digest is in that history column of the
// extensions row (sub_id is the row id in extensions).
bool password_in_history(int32_t sub_id, const str& column, const str& password);
// Puts the new password's digest (with an expiry when password_duration is
// set) at the front of the history and trims it to password_history entries.
void add_password_history(int32_t sub_id, const str& column, const str& password);
