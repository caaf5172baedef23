// The call-leg signalling that the server core and the transport call
// before it is built: the state change, request and response processing
// and the codec list, with the observers through which tests see what a
// stand-in leg was asked to do. The observers are null in the program.
// Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct call_port;
class sip_message;

// Sees each SIP action a stand-in method would take, as the port index and
// a short text ("refer sip:1@x", "erase").
extern void (*call_port_action_observer)(int32_t port, const str& action);
extern void (*call_port_release_observer)(int32_t index);

// The state change that sends what the code requires (state_code.cpp):
// nothing when the leg's code is 200 or more and the new one below 200, or
// the leg's code is 300 or more; a code above 1000 is a fork that lost.
// The caller has set the leg's state_given flag.
void set_port_state(call_port& port, int32_t code, const str& reason);
// The same for the leg in that slot; a free or unknown slot is ignored.
void set_port_state(int32_t index, int32_t code, const str& reason);
// Request processing of a leg; replay for a request held for the policy.
void process_port_request(call_port& port, const str& request, bool replay);
void process_port_request(call_port& port, sip_message& request, bool replay);
void process_port_response(call_port& port, sip_message& response);
// Rebuilds the codec preference list from its setting.
void load_codec_preference();
