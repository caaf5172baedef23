// Kept for code that included it while account registrations were a
// stand-in: the check-sync of an account's phones now lives in
// registrations.h.
#pragma once

#include "db/accounts/registrations.h"
