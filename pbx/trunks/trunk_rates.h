// The rate and credit check of a trunk call in a domain that charges its
// calls: the destination needs a rate of the domain's billing plan, and a
// caller with a credit needs enough of it for the initial charge and one
// interval.
//
// Control side, ctrl_run_mutex held; no state of its own.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/billing_standin.h"
#include "pbx/trunks/dial_result.h"

// result: code 0 (may call), 2 (no rate) or 3 (not enough credit).
// number: the destination in the domain's global form (the rate is looked up
// for it); destination: as routed, for the log lines; the trunk only names
// itself in messages. The figures are left as the lookup left them (after
// code 2, as the caller put them).
void check_rate_and_credit(dial_result& result, int32_t domain, int32_t account, int32_t trunk, bool report_missing,
                           const str& number, const str& destination, decimal& connect, int32_t& seconds,
                           decimal& price, str& rate_name);
