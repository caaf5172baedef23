// Reading of the DTMF that an INFO request carries in an
// "application/dtmf-relay" body. Pure functions; any thread. The leg's
// transfer and INFO operations are declared with the call_port record.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

// The key code of a "Signal" value: the number itself for a decimal number,
// 10 for "*", 11 for "#", 12 to 15 for one of the letters A to D, 16 for
// anything else.
int8_t dtmf_signal_code(const str& value);

// The codes of every "Signal" line of a dtmf-relay body, in order.
std::vector<int8_t> dtmf_relay_codes(const str& body);
