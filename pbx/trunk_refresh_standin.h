// Re-applying the trunks of a domain after its settings changed.
//
// Stand-in until the trunks exist: each trunk row of the domain is handed,
// in ascending id order, to setup_trunk (itself a stand-in), and the call
// goes to an observer that tests install. Control side only
// (ctrl_run_mutex held, or start-up).
#pragma once

#include <cstdint>

// Null in the program, which records nothing; a test sets it to observe
// the calls.
extern void (*trunk_refresh_observer)(int32_t domain);

void refresh_domain_trunks(int32_t domain);
