// Copying one record into the page variables of a web session before its
// page is shown: a trunk, a music-on-hold file or an address-book entry.
// The trunk's password and line secret are never copied: a page shows that
// a password is set, never the password.
// Control side only (ctrl_run_mutex held); reads only, saves and posts nothing.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct web_session;

// Writes "trunk" (the id text as given), "tname", "reg_global" and one
// variable per shown column; an id without a row gives empty values.
// Other variables of the session are left as they are.
void load_trunk_variables(web_session& session, const str& trunk_id_text);

// Writes "moh_id" (decimal), "moh_name", "moh_type", "moh_file" and
// "moh_domain" of an audio file; id 0 (a new entry) empties them without
// reading the table. The table keeps the type in column atype and no file
// column (the file is named after the row), so "moh_file" reads empty.
void load_moh_variables(web_session& session, int32_t audio_file);

// Writes "adrbook" (the id text as given), "first", "last", "number",
// "mobile", "fax" (each number's display form when it has one, else the
// number), "speed", "type", "cmc" and "comment" of an address-book entry.
void load_adrbook_variables(web_session& session, const str& entry_id_text);
