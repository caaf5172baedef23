// Control-side handlers of the registration kinds that come up from the
// registrar: each takes the payload of its kind, reads the fields it knows
// (any order, unknown tags skipped, missing ones empty or 0) and hands them
// to the registration or provisioning code, which answers through the down
// kinds 45 and 76 (bus/post_registration.h).
//
// Callback thread, ctrl_run_mutex held.
#pragma once

#include "bus/post_registration.h"
#include "foundation/str.h"

void process_register_policy_request(const str& payload);  // kind 33
void process_registration_ended(const str& payload);       // kind 42
void process_register_request(const str& payload);         // kind 43
void process_register_refresh(const str& payload);         // kind 44
void process_ua_profile(const str& payload);               // kind 82

// The records the first and third fill, for their tests.
register_policy_request read_register_policy_request(const str& payload);
registration_request_data read_register_request(const str& payload);
