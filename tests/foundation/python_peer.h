// Moved to tests/support/python_peer.h; kept so that tests still including
// this path build until they switch.
#pragma once

#include "tests/support/python_peer.h"
