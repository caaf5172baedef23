// The request URI and identity headers of an INVITE that leaves over a
// trunk: from the trunk's header script when its `code` is set, otherwise
// from its header templates expanded against the variables of the call.
//
// Control side, ctrl_run_mutex held by the caller; no state between calls,
// no rows written. No input makes it fail: it may give empty headers.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/trunks/header_templates.h"

// destination: the request URI text the dial plan gave. Every output that a
// path does not set keeps what the caller passed in. account may name no row
// (a call that came in from outside).
void build_trunk_headers(int32_t trunk, int32_t domain, int32_t account, int32_t cobj, const str& destination,
                         str& from, str& to, str& p_asserted_identity, str& p_preferred_identity,
                         str& remote_party_id, str& privacy, str& charging_vector, str& request_uri,
                         str& outbound_proxy, bool clip, str& other_headers, str& diversion, str& location);

// The variables that the templates of this call draw on (without the
// trunk's password, which no template may copy into a header).
void fill_trunk_header_variables(header_variables& variables, int32_t trunk, int32_t domain, int32_t account,
                                 int32_t cobj, const str& destination, bool clip);
