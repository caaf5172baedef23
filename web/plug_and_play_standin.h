// Opening an extension for plug and play: for a while a new phone may take
// its configuration without a MAC address assigned first.
//
// Stand-in until the web interface exists: writes the account setting and
// the extension-log note directly. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "web/web_session_standin.h"

// Minutes of at least 1 open it until now + minutes (`pnp_open`, monotonic
// ns as 16 hex digits); fewer close it. Other accounts than extensions:
// nothing.
void set_plug_and_play(int32_t account, int32_t minutes, const web_session& origin);
