// The trunk text form of the web pages ("savetrunk"): a trunk's settings
// pasted as text are applied to it, only when the trunk belongs to the
// domain the session works in. Control side only (ctrl_run_mutex held).
#pragma once

#include <map>

#include "foundation/str.h"

struct web_session;

// Form fields "trunk" (the row id) and "text". A trunk that does not exist
// or belongs to another domain is refused with a log line; nothing changes.
void save_trunk_form(web_session& session, const std::map<str, str>& form);
