// Free functions of a call leg's SIP signalling that are not members of
// call_port: the User-Agent value of everything the server side sends and
// the classes of a leg's state code. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "<app_ua>/<version>" when the setting app_ua is set, else
// "Brixa-PBX/<version>"; also the Server header of the registrar's 200.
str user_agent_value();

inline bool is_ringing_code(int32_t code) { return code >= 180 && code <= 199; }
inline bool is_success_code(int32_t code) { return code >= 200 && code <= 299; }
inline bool is_failure_code(int32_t code) { return code >= 300; }
