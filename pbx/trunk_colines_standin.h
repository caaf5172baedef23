// Making a trunk's CO lines match a list "name[:type] name[:type] ...".
//
// Stand-in until CO-line administration exists: lines of the trunk whose
// account is named in the list keep their row and take the listed type;
// every other line of the trunk is removed together with its account. New
// names get no account here (that needs account creation under the
// session's rights); each is logged as not created. Control side
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct web_session;

void set_trunk_colines(int32_t trunk_id, const str& list, web_session& session);

// Observer of set_trunk_colines, called first; null unless a test sets it.
extern void (*on_set_trunk_colines)(int32_t trunk_id, const str& list);
