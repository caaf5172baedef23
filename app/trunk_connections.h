// The server side's request to drop a trunk's outgoing SIP connections:
// the connections belong to the control side, so the request is handed to
// the control timer queue and carried out there under ctrl_run_mutex.
// Any thread may make the request.
#pragma once

#include "foundation/str.h"

void request_disconnect_sip_clients(const str& trunk_id);
