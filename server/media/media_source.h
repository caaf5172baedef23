// A leg's outgoing audio, 10 ms at a time: the frames other legs queue into
// its two sender queues, the fax modem, the prompt, music on hold, and the
// feeds of its recordings and listeners (call_port::get_10ms and its
// companions in media_source.cpp).
//
// Media thread, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "server/media/sample_ops.h"

struct call_port;

// Appends a frame to the target's queue fed by (source_port, kind), 80
// time-stamp units after the one before; dropped without such a queue or
// when 15 frames wait.
void add_audio(call_port& target, int32_t source_port, int32_t kind, int32_t codec, const str& frame);
// The same, inserted in time-stamp order (the relay of received media).
void add_audio(call_port& target, int32_t source_port, int32_t kind, int32_t codec, int32_t timestamp,
               const str& frame);
