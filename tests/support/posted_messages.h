// What was posted down (kadmel_post) or up (out_post), kept in order for the
// test to read; the messages are queued as usual as well.
//
// Header-only; the queues' observer seams are set when a test program that
// includes this starts. Test thread only.
#pragma once

#include <vector>

#include "bus/soap_queues.h"
#include "foundation/str.h"

inline std::vector<str> posted_down;  // by kadmel_post, in order
inline std::vector<str> posted_up;    // by out_post, in order

inline const bool posted_messages_observed = [] {
  kadmel_post_observer = [](const str& message) { posted_down.push_back(message); };
  out_post_observer = [](const str& message) { posted_up.push_back(message); };
  return true;
}();
