// Ad-hoc recording of a leg switched on or off (a phone's "Record" header,
// DTMF, the web client).
//
// Stand-in until call control exists: the leg is looked up by its id
// column ("Record: Call %s not found" when there is none) and the request
// goes to an observer that tests install (null in the program); no
// recording starts or stops. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void adhoc_record(const str& call_id, const str& value);

// leg is the row id in table legs; value is passed on as received.
extern void (*adhoc_record_observer)(int32_t leg, const str& value);
