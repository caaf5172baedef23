// Challenge answers: a request the server side sent that is answered with
// 401 or 407 is sent once more with digest credentials, when it carries
// credentials to use. An INVITE's challenge is acknowledged first.
//
// Server side, srv_run_mutex held.
#pragma once

#include "server/sip/sip_message.h"
#include "server/transport/pending_packet.h"

// True when the request was sent again (the caller then drops the answer).
bool resend_with_credentials(sip_message& response, pending_packet& packet);
