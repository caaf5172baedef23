#include "pbx/acd_agents_standin.h"

bool acd_login_all(int32_t) { return false; }

bool acd_logout_all(int32_t, bool) { return false; }
