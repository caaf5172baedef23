// Trunk header templates: each trunk carries one template per INVITE header
// (columns hru, hf, ht, hpai, hppi, hrpi, hpr, hcv, hd, user_defined_hdr),
// plain header text with replacement words in braces and the conditionals
// {if var value}...{fi var value} and {ifn var value}...{fin var value}.
// This file holds the expander, the trunk's number format, the identity
// variables derived from one SIP identity and the header generator; the
// variable set of a call is filled by pbx/trunks/trunk_headers.
//
// Control side, ctrl_run_mutex held; the variable map lives for one call.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/name_addr.h"
#include "foundation/str.h"

// Variable name -> value; names match exactly, byte by byte.
using header_variables = std::map<str, str>;

// Expands the template against the variables. Values go in as they are
// (never interpreted again); inside double quotes they are escaped. A
// plain word naming no variable stays as written; a conditional naming
// none logs once and compares as empty.
str expand_header_template(const header_variables& variables, const str& text);
// A backslash before every double quote and every backslash.
str escape_quoted(const str& text);

// The trunk's own country and area code, or the domain's when the trunk
// has neither.
void trunk_country_area_codes(int32_t domain, int32_t trunk, str& country_code, str& area_code);
// The number in global form by the trunk's (else its domain's) codes, then
// rewritten for the plan; an empty number stays empty.
str format_trunk_number(int32_t trunk, const str& plan, const str& number);

// Adds the family of `prefix` ("from", "to", "ppi", "pai", "rpi"): -display,
// -scheme, -user-raw, -user, -host, -hostport, -uri-raw, -port, -uri,
// -noclip and the prefix alone (and -number with use_number). The -uri is
// rebuilt with user=phone and no port; its user is the given number (with
// use_number), the caller who came in over a trunk (not through DISA), or
// the identity's own user.
void add_identity_variables(const str& prefix, name_addr identity, header_variables& variables, int32_t cobj,
                            int32_t trunk, const str& number, bool use_number);

// The header from the trunk's template column (the default template when the
// column is empty) as a name-addr text; empty when both are empty.
str generate_trunk_header(int32_t trunk, const header_variables& variables, const str& default_template,
                          const str& column);

// Clears the do-not-call mark of the first address-book entry of the domain
// and user whose column holds the value; true when there was one.
bool clear_adrbook_dnc(int32_t domain, int32_t user, const str& column, const str& value);
