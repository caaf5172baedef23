// The in-memory tables of the schema that the control side's housekeeping
// reads: call objects, call legs, domains, music-on-hold sources, service
// flags and CO lines.
//
// Process-wide objects of the control side (ctrl_run_mutex, or start-up).
#pragma once

#include "db/table.h"

extern table cobjs;     // call objects; column "domain" holds the domain id
extern table legs;      // call legs; column "domain" holds the domain id
extern table domains;   // row id = domain id
extern table mohs;      // music-on-hold sources: name, type, seek, file, ...
extern table srvflags;  // service flags: mode, state, ...
extern table colines;   // CO lines: user, ts, leg, ...
extern table certificates;  // certificates and trusted CAs: private, public, subject, type
