// The server side's dispatch of down messages and its call-leg lookup.
//
// Stand-in until the server-side dispatcher exists: the same interface and
// behaviour, reduced to what the handlers of this folder need. Runs on the
// SIP timer thread with srv_run_mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "foundation/str.h"

// SIP Call-ID of each leg in use -> its port index.
extern std::map<str, int32_t> port_by_callid;

// Hands each top-level field of the message to the handler of its kind;
// true when one of them was a start-dialog field (kind 78).
bool kadmel_dispatch(const str& message);

// The port index (0-1023) of the leg in use that the call-id text names,
// by Call-ID or as a decimal index; -1 (logged) when there is none.
int32_t lookup_index(const str& name);

// pairs = (names[i], values[i]) up to the shorter list.
void zip_pairs(std::vector<std::pair<str, str>>& pairs, const std::vector<str>& names,
               const std::vector<str>& values);
