// How many calls a domain has on trunks at once: counting them, the
// notification when they reach the domain's `max_trunk_notify`, and the
// domain's `max_trunk_calls` ceiling for one more outbound call.
//
// A trunk call is a leg with a non-empty `trunk` (the loopback "lo"
// included) of a call object of the domain; inbound are the legs whose
// `inbound` is "true". Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

// Adds the domain's trunk legs to the three counters (the caller zeroes them).
void count_trunk_calls(int32_t domain, int32_t& total, int32_t& inbound, int32_t& outbound);

// Sends "Trunk call threshold" when the domain has a `max_trunk_notify` and
// total is at or above it; the hourly limit of the notification type is the
// only thing that stops repeats.
void check_trunk_call_threshold(int32_t domain, int32_t total, int32_t inbound, int32_t outbound);

// True when one more outbound trunk call may start; a domain without
// `max_trunk_calls` is not counted at all.
bool trunk_call_limit_ok(int32_t domain);
