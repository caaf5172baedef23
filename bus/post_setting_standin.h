// Posting system settings and domain log levels down the bus to the server
// side, which keeps its own copy of both.
//
// Stand-in until the message bus has its message format: each post appends
// a text message to the down queue, its kind number and its fields separated
// by tabs. Any control-side thread posts; down_queue_mutex guards the queue.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Kind 60: the setting's name and its value.
void post_setting(const str& name, const str& value);
// Kind 77: a domain id and the domain's log level text.
void post_domain_log_level(int32_t domain, const str& text);
