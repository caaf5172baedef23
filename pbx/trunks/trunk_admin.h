// Creating, rewriting and deleting trunks for outside administration
// systems (the SOAP requests of system administrators). The server side
// learns of every change through the change notification of table trunks.
// Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

struct web_session;

// Creates (field "trunk" empty or absent) or rewrites (field "trunk" = an
// existing row id) the trunk named by the field "name" in the session's
// "domain", writing every administered column from the field of the same
// name (empty when absent), and saves the row once. Returns the id, 0 when
// nothing was saved. A refused name sets the session's "dom_name", a name
// another trunk of the domain has sets "dom_exists"; both set "name". On
// creation the field "trunk" receives the new id.
int32_t save_trunk_fields(web_session& session, std::map<str, str>& fields);

// Deletes the trunk with its CO lines, the dial-plan entries routing to it
// and the account aliases bound to it; also cleans up those when the row
// itself is already gone. Returns 1.
int32_t delete_trunk(web_session& session, int32_t trunk_id);
