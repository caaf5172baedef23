// Bare refreshes of registrations and subscriptions (kind 44): the
// registrar has answered the phone itself; here the row's expiry moves, the
// phone's connection stays open, a subscription gets its last NOTIFY again
// (unless its phone is listed in update_exceptions) and a feature request
// in the body is applied. A Call-ID without a row may be a phone registered
// by MAC address, whose entry is kept alive.
//
// Callback thread, ctrl_run_mutex held (asserted).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/str.h"

void registration_request_update(const str& call_id, const str& expires, const str& body);

// The (event, lower-cased user-agent prefix) pairs of update_exceptions,
// rebuilt when the setting's text changes.
const std::vector<std::pair<str, str>>& update_exception_list();
