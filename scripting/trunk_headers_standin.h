// The header script of a trunk with a `code`: it answers the INVITE headers
// of an outgoing call over that trunk in place of the trunk's templates.
//
// Stand-in until trunk scripts run: a trunk with a code "had the call" and
// its script set nothing (an empty map); tests may install
// trunk_headers_script_hook to answer. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

// False only when the trunk has no code (then nothing happened); headers maps
// a header kind ("from", "uri", ...) to its text.
bool js_trunk_headers(int32_t trunk, int32_t user, int32_t cobj, bool clip, const str& uri, const str& ani,
                      const str& cnam, const str& number, std::map<str, str>& headers);

extern void (*trunk_headers_script_hook)(int32_t trunk, std::map<str, str>& headers);
