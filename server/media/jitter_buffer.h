// The jitter buffer of a call leg: four received packets held in sequence
// order until they are played. Its fields live in the leg (call_port); used
// on the media thread under srv_run_mutex.
#pragma once

#include <cstdint>

#include "foundation/str.h"

constexpr int32_t jitter_capacity = 4;

// One buffered packet.
struct jitter_entry {
  int32_t sequence = 0;  // extended: the RTP sequence number with the count of wraps above it
  int32_t codec = 0;     // codec id from the leg's payload map
  str payload;           // the bytes after the RTP header
};
