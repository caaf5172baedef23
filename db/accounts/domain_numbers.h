// Recomputing the normalised telephone numbers of a domain.
//
// Numbers are stored as typed (display form) and normalised (the form call
// routing compares). When a domain's number settings change, the normalised
// aliases, address-book numbers and cell-phone index of the domain are built
// again from their display forms, and the domain's trunks can be re-applied.
//
// No state of its own; works on the control side's tables, so callers hold
// ctrl_run_mutex or run at start-up before other threads exist.
#pragma once

#include <cstdint>

// The domain must exist; it is not checked. Every changed cell is saved at
// once, so a repeated run after an interruption reaches the same end state.
void update_domain_numbers(int32_t domain, bool refresh_trunks);
