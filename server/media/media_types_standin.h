// Member types of a call leg whose media parts are not built yet: the DTMF
// tone generator.
//
// Stand-in: the types hold nothing and their operations do nothing. Used
// under srv_run_mutex as part of the leg.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "server/media_files_standin.h"

// Generator of in-band DTMF tones.
struct dtmf_tone {
  void reset() {}
};

