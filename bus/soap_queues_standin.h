// Observers of the two queues between the halves, for the tests.
//
// Stand-in until the queues exist: kadmel_post and out_post hand each
// message to its observer and keep nothing; out_flush does nothing. The
// observers are null in the program, so posts are dropped there.
#pragma once

#include "foundation/str.h"

extern void (*on_kadmel_post)(const str& message);
extern void (*on_out_post)(const str& message);
