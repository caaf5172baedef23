// Object identifiers in the form of the MongoDB client: 12 bytes, a 4-byte
// big-endian time in seconds, 5 random bytes and a 3-byte counter.
//
// The table database gives them to replicated rows. Control side only
// (ctrl_run_mutex held): the counter is a plain global.
#pragma once

#include "foundation/str.h"

// A new identifier. The counter starts at a random value and is incremented
// with carry from call to call.
str mongodb_object_id();
