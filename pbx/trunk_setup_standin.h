// Sending a trunk's configuration, with the account names of its domain, to
// the server side.
//
// Stand-in until the trunks exist: the row is posted as it is (kind 61),
// without the trunk subsystem's own selection of what a trunk is sent
// with. Control side only.
#pragma once

#include <cstdint>

void setup_trunk(int32_t trunk_id);
