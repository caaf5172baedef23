// Posting to the queues between the halves.
//
// Stand-in until the queues exist: kadmel_post and out_post hand the
// message to an observer that tests install and otherwise drop it. Null in
// the program, which records nothing.
#pragma once

#include "bus/soap_queues.h"
#include "foundation/str.h"

extern void (*kadmel_post_observer)(const str& message);
extern void (*out_post_observer)(const str& message);
