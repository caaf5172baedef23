// The scripts of call routing: the caller lookup ("lookup.js") and the
// number script of a trunk ("trunk-%s.js").
//
// Stand-in until scripting exists: no script runs; both answer false and
// leave their outputs. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// True when the script took the call over and answers later.
bool js_lookup(int32_t domain, const str& raw_message, const str& provider, const str& request_uri,
               const str& from_display, const str& from_number, const str& to_display, const str& to_number);
bool trunk_number_script(int32_t trunk, const str& request_user, const str& to_user, const str& from_user,
                         const str& pai_user, const str& ppi_user, const str& rpi_user, str& called, str& calling);

extern void (*js_lookup_observer)(int32_t domain, const str& provider, const str& from_number, const str& to_number);
