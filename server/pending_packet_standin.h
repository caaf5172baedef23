// pending_packet: the record of a sent SIP message that may be retransmitted
// or waits for an answer, held through pending_packet_ref handles. Server
// side only, under srv_run_mutex.
//
// Only the reference count exists so far; the message, destination and
// timers join it with the SIP transport.
#pragma once

#include <cstdint>

#include "foundation/pending_packet_ref.h"

struct pending_packet {
  int32_t ref_count = 0;  // live handles; the last release frees the record
};
