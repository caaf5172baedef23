// Sending a trunk's configuration, with the account names of its domain, to
// the server side.
//
// Stand-in until the trunks exist: nothing is sent. Control side only.
#pragma once

#include <cstdint>

void setup_trunk(int32_t trunk_id);
