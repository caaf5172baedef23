// The wipe list: media files that belong to a passing context (a
// conference's recordings, "c:" and its id) and are to be deleted when the
// context is done, or at the next start should the process end first.
//
// The list is the table `wipers`, saved on every write so that it survives a
// restart. Files are deleted by the server side (post_delete_file). Control
// side only: callers hold ctrl_run_mutex, or run at start-up.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Registers the file under the context; a file already listed moves to the
// context and keeps its domain.
void add_wipe_file(int32_t domain, const str& context, const str& name);
// Deletes every file of the context and its row, in ascending row order.
void wipe_context_files(const str& context);
// At start-up: deletes the listed files except those of the context
// "record", then empties the list.
void wipe_pending_files();
