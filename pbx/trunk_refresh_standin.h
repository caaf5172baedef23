// Re-applying the trunks of a domain after its settings changed.
//
// Stand-in until the trunks exist: each trunk row of the domain is handed,
// in ascending id order, to setup_trunk (itself a stand-in), and the call is
// counted per domain so that callers can be checked. Control side only
// (ctrl_run_mutex held, or start-up).
#pragma once

#include <cstdint>
#include <map>

extern std::map<int32_t, int> trunk_refreshes;  // per domain: calls so far

void refresh_domain_trunks(int32_t domain);
