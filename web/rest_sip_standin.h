// The answer to an app's REST "sip" request: the final response that the
// server side sends back for it.
//
// Stand-in until the REST user resources exist: nothing is answered; tests
// observe the calls through rest_sip_answer_observer, null in the program.
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

void rest_sip_answer(int32_t domain, int32_t connection, const str& fields, const str& media_port);

extern void (*rest_sip_answer_observer)(int32_t connection, const str& fields);
