// Matching one dial-plan rule: the simple-pattern language that
// administrators write rules in, and the rewriting of a matched number into
// a plain number or a SIP request URI.
//
// A simple pattern is one or more alternatives separated by "|", each made
// of digits, "x" (any one character), a leading "+", a trailing "*" (the
// rest of the number, at least one character) and classes "[...]" of
// digits, ranges such as 2-5, or the name of an area of the area-code
// table (then the class takes one of the area's codes). Any other pattern is
// a regular expression, which the dial plan runs itself.
//
// Pure functions of their arguments and the area-code table; only
// dial_plan_match writes log lines. Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/regex.h"
#include "foundation/str.h"

// Sets simple to true when the pattern is a simple one (an empty pattern is
// simple and matches nothing); leaves it as passed for a regular expression.
// On a simple match, matched receives the number (or, for an alternative
// ending in "*", what the "*" took); otherwise it is left as passed. When
// several alternatives match, the last one decides. The domain is only
// for the log lines.
void dial_plan_match(int32_t domain, const str& pattern, const str& number, bool& simple, str& matched);

// The plain number a replacement makes of the matched part ("0*" puts a 0
// before it, digits replace it, "+49*" prefixes it); any other replacement
// is applied as a template to the matched part. Empty for an empty matched
// part.
str dial_plan_number(const str& matched, const str& replacement, const regex_variables& variables);

// The request URI "sip:<number>@<host>;user=phone" a replacement makes of
// the matched part; a replacement of no known shape is a template applied
// to the matched part. Empty for an empty matched part.
str dial_plan_request_uri(const str& replacement, const str& matched, const str& host,
                          const regex_variables& variables);

// The replacement template for a regular-expression rule: "\1" the first
// group, "\r" the trunk's registrar.
str dial_plan_uri_template(const str& replacement);

// True when every character is 0-9 (and for the empty text).
bool is_all_digits(const str& text);
