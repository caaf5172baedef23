// Services of call routing that incoming calls use: night service,
// new-call action URLs and the History-Info list.
//
// Stand-in until those routing services exist: each does the least a caller
// relies on (noted per function). Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/uri.h"

// No night service is configured in the stand-in: always empty.
str night_service_destination(int32_t domain, const str& flags, const str& night);
// Nothing is sent; tests see non-empty URLs.
void send_new_call_action_url(int32_t cobj, int32_t leg, int32_t domain, const str& url, const str& destination,
                              bool loopback, int32_t trunk, int32_t user);
// RFC 7044 indexing: the first entry gets index=1, later ones the last
// entry's index followed by ".1".
void add_request_uri_to_history(std::vector<str>& history, const uri& request_uri);
str history_text(const std::vector<str>& history);

extern void (*new_call_action_url_observer)(int32_t cobj, const str& url, const str& destination);
