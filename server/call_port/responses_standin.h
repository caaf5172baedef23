// The value of the User-Agent headers the server writes and of the Server
// header of the registrar's 200.
//
// Stand-in until the call leg's responses exist: the configured agent text
// (setting app_ua) or the system's name, each with the version. Server
// side, srv_run_mutex held.
#pragma once

#include "foundation/str.h"

str user_agent_value();
