// Counting the trunk calls of a domain, and the notification when they
// reach the domain's threshold.
//
// Stand-in until the trunks' call accounting exists: the count walks the
// domain's call objects and their legs; the notification goes only to
// trunk_call_threshold_observer, null in the program (nothing is sent).
// Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

// The legs with a non-empty `trunk` among the legs of the domain's call
// objects; inbound are those whose `inbound` is "true".
void count_domain_trunk_calls(int32_t domain_id, int32_t& total, int32_t& inbound, int32_t& outbound);
void notify_trunk_call_threshold(int32_t domain_id, int32_t total, int32_t inbound, int32_t outbound);

extern void (*trunk_call_threshold_observer)(int32_t domain_id, int32_t total, int32_t inbound,
                                             int32_t outbound);
