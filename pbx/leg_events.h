// Two events of a call leg that the server side reports: the leg has ended
// (up kind 18) and a file played into the leg has ended (up kind 17).
//
// The hang-up ends monitoring ties of the leg, lets the call object's kind
// react and removes the leg (which writes its record and ends the call with
// its last leg); the end of a file goes to the kind and to the CSTA
// monitors. No state of their own. Control side, on the callback thread
// that drains the up queue, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Up kind 18.
struct hangup_request {
  str call_id;    // the legs column id; a SIP Call-ID (column cid) is accepted too
  str reason;     // "bye", "cancel", "reject", "timeout" or another word of the server
  str vq_report;  // "VQSessionReport: CallTerm..." of the leg
};

// Up kind 17.
struct eof_request {
  str call_id;  // the legs column id only
  str file;     // the file that ended; carried, not used
};

void on_leg_hangup(const hangup_request& request);
void on_leg_end_of_file(const eof_request& request);
