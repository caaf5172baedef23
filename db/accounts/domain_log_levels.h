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
