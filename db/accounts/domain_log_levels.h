// Applying a domain's own log settings: the blank-separated key=value words
// of its `log_level` cell set the domain log's category levels, length limit
// and time limit, make the SIP packet logging re-read the domain's settings,
// and pass the text to the server side.
//
// No state of its own (the log state belongs to the logging module). Control
// side only: the web and REST domain settings with ctrl_run_mutex held, and
// the start-up checks.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Keys absent from the text leave their current value. The flag travels
// with the time limit to set_domain_log_duration.
void set_log_levels(int32_t domain, const str& text, bool flag);

// Makes the SIP packet logging of the server half drop what it keeps of the
// domain's settings, so that its next packet reads them again. Set at
// start-up by the program to the packet logging's own function; null (the
// default) when no packet logging runs, and then nothing is kept to drop.
extern void (*forget_domain_sip_log_hook)(int32_t domain);
