// What the request processing of a call leg reads from a received request
// to report a new incoming call: the called address, the caller's wish for
// identity privacy and for automatic answer.
//
// Pure functions of the request; any thread. The request processing itself
// (process_port_request) is declared with the call_port record.
#pragma once

#include "foundation/str.h"

struct call_port;
class sip_message;

// The processing of a request of the leg's dialog: replay is false for a
// request just received and true for a held one processed again. The
// request's authenticated flag is set when it passes the digest check.
void process_port_request(call_port& leg, sip_message& request, bool replay);
// Test seam: when set, takes the place of the processing. Null in the program.
extern void (*process_port_request_observer)(call_port& leg, sip_message& request, bool replay);

// The URI of the P-Called-Party-ID header when the request has one, else
// the request URI, as text.
str called_address(const sip_message& request);

// True when the Privacy header asks to hide the caller's identity: one of
// its values, separated by blanks or ";", is exactly "id".
bool privacy_requested(const sip_message& request);

// "true" when the INVITE asks to be answered at once, else empty: an
// Alert-Info entry with info=alert-autoanswer and delay=0, or auto-answer=0
// or answer-after=0; else a Call-Info entry with auto-answer=0 or
// answer-after=0; else Answer-Mode "auto".
str auto_answer_word(const sip_message& request);
