// The control side's handlers of the call events that the server side
// reports about its legs (up kinds 14-19, 21, 22, 31, 32, 50 and 83).
//
// Each handler takes the payload of its kind's field, reads the fields it
// knows (a later field of a tag replaces an earlier one; unknown tags are
// skipped) and hands them to the call control. They run on the callback
// thread with ctrl_run_mutex held, called by process_soap.
#pragma once

#include "foundation/str.h"
#include "pbx/incoming_call.h"

void process_port_allocated(const str& payload);           // 83
void process_call_leg_policy_request(const str& payload);  // 31
void process_incoming_call(const str& payload);            // 32
void process_call_response(const str& payload);            // 22
void process_call_hangup(const str& payload);              // 18
void process_terminate_call(const str& payload);           // 16
void process_end_of_play_list(const str& payload);         // 17
void process_dtmf(const str& payload);                     // 15
void process_media_direction(const str& payload);          // 19
void process_client_code(const str& payload);              // 14
void process_refer(const str& payload);                    // 21
void process_codec_change(const str& payload);             // 50
