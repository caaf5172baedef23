// The server's end of the DNS questions of the control side: the e-mail,
// web and plain TCP clients have no resolver of their own, so they ask with
// a down message (kind 23: name, type word, client token) and get the
// answer as an up message (kind 24) that carries the token back.
//
// The type words "a", "aaaa", "srv" and "naptr" select the record type;
// any other word is asked as "a" and returned as it came. A question the
// cache can answer is answered at once; otherwise the resolver is asked
// and the answer goes up when its request completes. An alias answer is
// followed through the cache and asked again, for a bounded number of
// rounds, so that a looping or endless alias chain ends in an empty result
// rather than in questions without end.
//
// Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Handler of kind 23.
void soap_dns_request(const str& payload);
// The resolver's completion callback of a question asked here: the type
// word, a blank and the name as asked; the client token; the rounds of
// alias following done so far (decimal).
void soap_dns_result_available(const str& type_and_name, const str& client, const str& rounds);
// Builds kind 24 (fields 4 name, 119 result, 149 type word, 11 token, in
// that order) and posts it up.
void post_dns_result(const str& name, const str& type, const str& result, const str& client);

// Most questions one control-side question may put to the resolver.
constexpr int32_t dns_request_max_rounds = 8;
