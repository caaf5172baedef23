// Codec ids of the static RTP payload types and their rtpmap names.
//
// Stand-in until the codecs exist: only the payload types a paging leg may
// name, and telephone events. Pure; any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The codec of a static payload type in the default map; -1 for none.
int32_t default_codec_of_payload_type(int32_t payload_type);
// "PCMU/8000" and the like; empty for an unknown codec id.
str codec_rtpmap_name(int32_t codec);
// The codec of an rtpmap name (encoding name compared without case, then
// the clock rate); -1 for an unknown one.
int32_t codec_by_rtpmap_name(const str& name);
