// RFC 4733 events and in-band DTMF tones of a leg.
//
// Stand-in until they exist: a tone is silence and no event is sent.
// Media thread, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "server/media/media_types_standin.h"

// The next samples of an event's tone (16-bit linear, 8000 Hz).
str dtmf_tone_fill(dtmf_tone& tone, int32_t event, int32_t samples);
