// Copying one trunk row into the page variables of a web session before the
// trunk page is shown. The trunk's password and line secret are never
// copied: a page shows that a password is set, never the password.
// Control side only (ctrl_run_mutex held); reads only.
#pragma once

#include "foundation/str.h"

struct web_session;

// Writes "trunk" (the id text as given), "tname", "reg_global" and one
// variable per shown column; an id without a row gives empty values.
// Other variables of the session are left as they are.
void load_trunk_variables(web_session& session, const str& trunk_id_text);
