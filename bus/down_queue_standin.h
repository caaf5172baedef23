// The down queue: messages from the control side to the server side, and
// the posts that the control side's housekeeping makes.
//
// Any control-side thread posts; down_queue_mutex guards the queue.
#pragma once

#include <cstdint>
#include <deque>

#include "foundation/str.h"

class mutex;
extern mutex down_queue_mutex;
// Messages waiting for the server side; each starts with its kind number.
extern std::deque<str> down_queue;

// Appends a message of that kind without fields.
void post_down(int32_t kind);

// Kind 41: the server side refreshes the trunk registrations.
void post_refresh_trunk_registration();
// Kind 49: the server side resets all of its call legs.
void post_reset();
