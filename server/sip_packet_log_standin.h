// What the account code needs of the SIP packet logging: dropping the
// packet-log settings it keeps per domain (built from the domain's
// `log_level` at first use) so that the next packet reads them again.
//
// Stand-in until the packet logging exists: it records the domains whose
// settings were dropped, oldest first. Control side only (ctrl_run_mutex).
#pragma once

#include <cstdint>
#include <vector>

extern std::vector<int32_t> forgotten_sip_log_domains;

void forget_domain_sip_log_settings(int32_t domain);
