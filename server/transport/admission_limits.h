// Call admission limits: the flood guard on new INVITEs and the CPU limit,
// asked by request routing before a new call gets a call port.
//
// The flood guard keeps the times of the INVITEs admitted within the last
// second in a process-wide ring of 256. SIP timer thread, srv_run_mutex
// held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// True means refuse; an admitted INVITE is recorded, a refused one is not.
bool invite_rate_exceeded();
// The same at a given monotonic time in ns.
bool invite_rate_exceeded_at(uint64_t now);

// True means refuse, after logging and asking for an administrator e-mail;
// from and to are the INVITE's From and To texts for that e-mail.
bool cpu_limit_exceeded(const str& from, const str& to);
