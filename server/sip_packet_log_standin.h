// What the account code needs of the SIP packet logging: dropping the
// packet-log settings it keeps per domain (built from the domain's
// `log_level` at first use) so that the next packet reads them again. The
// account code reaches it through forget_domain_sip_log_hook
// (db/accounts/domain_log_levels.h), which the program sets at start-up.
//
// Stand-in until the packet logging exists: no settings are kept, so there
// is nothing to drop. Control side only (ctrl_run_mutex).
#pragma once

#include <cstdint>

void forget_domain_sip_log_settings(int32_t domain);
