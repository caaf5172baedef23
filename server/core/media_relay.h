// Relay of a leg's pass-through media streams (its non-audio media, such
// as video): every datagram of a stream goes unchanged to the same stream of
// each leg that receives the leg's media, from that leg's own socket. Each
// stream's destinations follow the address the far side really sends from,
// (passthrough_stream::passthrough_rtp_source), with a 100 ms hold-off
// against two sources taking turns.
//
// A destination leg's sent counters grow only by what was really sent to it.
//
// Media thread, srv_run_mutex held.
#pragma once

#include <cstdint>

class poll_set;
struct call_port;

// Reads each readable socket of the leg's streams once and relays what came
// in; time is the receive time of the pass. buffer holds size bytes.
void relay_passthrough_streams(call_port& leg, const poll_set& ready, uint64_t time,
                               char* buffer, int size);
