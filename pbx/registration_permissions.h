// Watch and pickup rights between accounts, and the origin record of a
// change that comes from a phone. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "web/web_session_standin.h"

// Whether the watcher may watch the watched account's calls.
bool may_watch_account(int32_t watched, int32_t watcher);
// A session record whose "ipadr" is the registration row's address.
web_session extlog_session_for_registration(int32_t registration);
