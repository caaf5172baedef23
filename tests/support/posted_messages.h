// A test double of the two queues between the halves: every message posted
// down (kadmel_post) or up (out_post) is kept in order for the test to read.
//
// The definitions are weak so that a test program that also links the real
// queues gets those instead. Include this header from exactly one source
// file of a test program. Test thread only.
#pragma once

#include <vector>

#include "bus/soap_queues.h"
#include "foundation/str.h"

inline std::vector<str> posted_down;  // by kadmel_post, in order
inline std::vector<str> posted_up;    // by out_post, in order

__attribute__((weak)) void kadmel_post(const str& message) { posted_down.push_back(message); }
__attribute__((weak)) void out_post(const str& message) { posted_up.push_back(message); }
