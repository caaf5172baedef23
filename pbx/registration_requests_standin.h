// The registration code's side of the registrar's questions: deciding the
// policy of a new REGISTER Call-ID (answered with kind 76), storing a
// registration (answered with kind 45) and refreshing one (not answered).
//
// Stand-in until the registrations exist: nothing is stored, every policy
// is a refusal and every registration is answered 404 "Registration Not
// Possible", so the registrar is never left waiting. Each call first goes to
// its observer, null in the program; a test sets it. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "bus/post_registration.h"
#include "foundation/str.h"

extern void (*registration_credentials_observer)(const register_policy_request& record);
extern void (*registration_request_observer)(const registration_request_data& record);
extern void (*registration_update_observer)(const str& call_id, uint32_t cseq, const str& expires,
                                            const str& body);

void registration_credentials(const register_policy_request& record);
void registration_request(const registration_request_data& record);
void registration_request_update(const str& call_id, uint32_t cseq, const str& expires,
                                 const str& body);
