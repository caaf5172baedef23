// What a trunk makes of the final response to its REGISTER or OPTIONS:
// whether it is registered, when it refreshes, which flow later requests
// and keep-alives use, and what the control side is told (kind 80). Also
// the refresh timer "trunk::refresh_procedure" and the re-registration of
// trunks whose discovery timed out (kind 41).
//
// Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "server/sip/sip_message.h"

struct trunk;

// A final response to the trunk's REGISTER or OPTIONS; provisional ones
// return at once.
void process_trunk_response(trunk& t, sip_message& response);
// Timer callback: registers the trunk again.
void refresh_procedure(const str& trunk_id);
// Kind 41.
void refresh_trunk_registration();
// False when no trunk has the id.
bool set_trunk_reg_state(const str& trunk_id, int32_t state);

// The registration interval in seconds that a 2xx grants the trunk (0 for
// none), before the keep-alive override.
int64_t granted_interval(const trunk& t, sip_message& response);
// Seconds until the refresh of a registration of that many seconds, from
// the trunk's fraction and minimum; 64-bit and held within 1 .. INT32_MAX
// seconds, so no setting or registrar can make it wrap or spin.
int32_t refresh_delay(int64_t interval, const str& fraction, const str& minimum);
