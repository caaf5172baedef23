// Dial-plan evaluation: the walk over the rules of one dial plan that
// decides where a dialled number goes (out over a trunk with a rewritten
// request URI, back into the local system, to an extension of the domain,
// or nowhere), and the dial plan of an agent calling for an ACD.
//
// Rules are rows of `dial_plan_entry`, read anew on every call and taken in
// ascending `preference`; the rule's `trunk` cell gives its kind: "-"
// refuses, "+" goes to an extension, "*" tries the local system, a trunk's
// row id sends the call over that trunk. Nothing is cached and nothing is
// written, except what CO-line allocation does for a matched trunk rule.
// Control side, on the caller's thread with ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/regex.h"
#include "foundation/str.h"
#include "pbx/trunks/dial_result.h"

// Codes of the dial plan's result.
constexpr int32_t dial_plan_matched = 0;        // trunk or Try Loopback rule
constexpr int32_t dial_plan_no_route = 1;       // no plan, or no rule matched
constexpr int32_t dial_plan_extension = 5;      // an extension rule matched
constexpr int32_t dial_plan_not_allowed = 6;    // text: the rule's replacement

// plan: `dial_plan` row id; user: the calling account, 0 for none; number:
// the dialled number in the plan's format; co_line: the `colines` row the
// call is restricted to, 0 for none; start: only rules of a greater
// preference are tried (INT32_MIN: all; the preference output of a failed
// trunk's rule continues after it). On entry trunk is set to 0, preference
// to start and loopback to false; request_uri and co_line_number are
// written only when a rule gets that far. With code 0, trunk is the chosen
// trunk (0 for Try Loopback), request_uri where to send the call and
// co_line_number the number of the CO line the rule chose (empty: none).
// With code 5, request_uri is the extension's number.
dial_result evaluate_dial_plan(int32_t plan, int32_t domain, int32_t user, const str& number, int32_t co_line,
                               int32_t& trunk, str& request_uri, int32_t& preference, int32_t start, bool& loopback,
                               str& co_line_number);
// Null in the program. A test of the dial plan's callers sets it to answer
// in place of the plan's rules (code, trunk, destination, preference and
// loopback, as above).
extern dial_result (*evaluate_dial_plan_hook)(int32_t plan, int32_t start, int32_t& trunk, str& request_uri,
                                              int32_t& preference, bool& loopback);

// The dial plan an agent dials with for an ACD: the ACD account's own, else
// the domain's default; 0 when neither is set or acd is 0.
int32_t get_acd_dial_plan(int32_t agent, int32_t acd, int32_t domain);

// The CO line belongs to the trunk and carries no call.
bool co_line_free_on_trunk(int32_t trunk, int32_t co_line);

// The rule variables r (the trunk's registrar, else its outbound proxy), c
// (empty), d (the domain's name), x, y, z (the user's param1 to param3).
void dial_plan_variables(regex_variables& variables, int32_t domain, int32_t trunk, int32_t user);
