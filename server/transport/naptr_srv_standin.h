// The NAPTR, ENUM and SRV steps of the destination walk.
//
// Stand-in until those steps exist: a step of these kinds is taken off the
// queue and the walk goes on with the next one, as for a name without such
// records. Server side, srv_run_mutex held.
#pragma once

#include "foundation/pending_packet_ref.h"
#include "foundation/str.h"

// Both return whether a DNS request was started (never, here).
bool resolve_naptr(const pending_packet_ref& ref, const str& step);
bool resolve_srv(const pending_packet_ref& ref, const str& step);
