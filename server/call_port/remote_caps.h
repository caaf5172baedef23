// What a call leg learns of the remote user agent from the headers of the
// requests it receives. Pure functions of the message; any thread. The
// leg's own steps (note_remote_capabilities, process_message_sdp) are
// declared with the call_port record.
#pragma once

#include "foundation/str.h"

class sip_message;

// True when a comma list of the header (all its lines; alt is the compact
// form or empty) names the token, compared without case after trimming.
// The reading of one line stops at its first empty element, as the remote
// side's list ends there.
bool header_lists_token(const sip_message& message, const str& name, const str& alt, const char* token);

// True when an Allow line lists UPDATE (any case, parameters after ";" ignored).
bool allow_lists_update(const sip_message& message);

// True when the message has a body whose first part holds a parsed session
// description; that description is the one a leg applies.
bool carries_session_description(const sip_message& message);
