// Choosing the music-on-hold source of a domain and writing a source row as
// the one source text the media side understands ("wavein", "rtp:addr",
// "kind:argument"). Accounts that choose their own mohs row (queues, for
// example) format it with format_moh_source under the same ownership rule
// (moh_row_usable) and fall back to get_moh_source of their domain.
//
// No state: every call reads the tables mohs and domains again, so a change
// applies to the next caller who waits. Control side only (ctrl_run_mutex);
// the default rows are created at start-up by create_default_mohs.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "wavein" for the live input whatever the file; "rtp:" and the file for a
// multicast stream; any other kind (the empty one too) as "kind:file".
str format_moh_source(const str& type, const str& file);

// Whether mohs row id exists and may be used by the domain: a row without
// owner serves every domain, any other only its own.
bool moh_row_usable(int32_t row_id, int32_t domain_id);

// The source of the domain: its chosen row when usable, else its own row
// with the lowest id, else the shared row with the lowest id. The source is
// always set ("moh.wav" without any usable row); seek, volume (only when the
// row has one) and row_id are set from the row used and otherwise keep the
// caller's values.
void get_moh_source(int32_t domain_id, str& source, str& seek, int32_t& volume, int32_t& row_id);
