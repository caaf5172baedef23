// The codec the server side chose for a leg while it negotiated SDP: kept
// in the leg's row (call records, status dumps and scripts read it there).
//
// Callback thread, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

struct codec_request {
  str call_id;  // the leg's id (legs column id)
  str codec;    // rtpmap name, e.g. "PCMU/8000"; stored as it comes
};

// Stores the name in the leg's codec cell and logs "Use codec %s for
// call-leg %s"; an unknown leg logs "Set codec: Call %s not found".
void set_leg_codec(const codec_request& request);
