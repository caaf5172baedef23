// Requests a call leg sends inside its dialog without a session
// description: DTMF, advice of charge and text as INFO, and NOTIFY of an
// event. The senders are members of call_port; this header holds the pure
// pieces. Any thread for the pure functions.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The signal character of an RFC 4733 event for an INFO of type
// "application/dtmf-relay": events 0-9 (or the characters '0'-'9') give the
// digit, 10 '*', 11 '#', 12-15 'A'-'D', anything else 'F'.
char dtmf_info_character(int32_t event);
// "Signal= <c>\r\nDuration= 160".
str dtmf_info_body(int32_t event);
