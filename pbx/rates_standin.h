// Call rates of the billing configuration, held in memory by billcfg row.
//
// Stand-in until the billing subsystem parses rates: the rate text of each
// billcfg row is kept as it stands. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

// billcfg row id -> its `rates` text.
extern std::map<int32_t, str> rate_texts;

// Empties the rate tables, then loads the rates of every billcfg row.
void load_rates();

struct decimal;
// The rate of a call to the number; the outputs are filled only when a rate
// is found. Returns 0 (ok), 2 (no rate) or 3 (no credit): the trunk rate and
// credit check with the missing-rate report when outbound.
int32_t check_call_rate(int32_t domain, int32_t account, int32_t trunk, bool outbound, const str& number,
                        const str& global_number, decimal& connect, int32_t& seconds, decimal& price, str& rate_name);

// The rate of the domain's billing plan for the longest prefix of the
// number, else the plan's "*" rate; false when neither exists. The stand-in
// knows no rates: false, unless a test installs rate_lookup_hook.
bool rate_lookup(int32_t domain, bool report, const str& number, decimal& connect, int32_t& seconds, decimal& price,
                 str& rate_name);
extern bool (*rate_lookup_hook)(int32_t domain, const str& number, decimal& connect, int32_t& seconds,
                                decimal& price, str& rate_name);
