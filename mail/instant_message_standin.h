// The instant-message queue: messages between local accounts, and the
// outgoing messages that wait for the answer to their MESSAGE request.
//
// Stand-in until instant messages exist: nothing is queued in the program;
// tests set the observers. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct sent_instant_message {
  int32_t from_account;
  int32_t to_account;
  str content_type;
  str text;
  str subject;
};

// Queues a message from one local account to another.
void send_im(int32_t from_account, int32_t to_account, int32_t reply_to, const str& content_type,
             const str& text, const str& subject, int32_t flags);
// Removes the first outgoing message with that Call-ID; nothing when none.
void im_queue_remove(const str& call_id);

extern void (*send_im_observer)(const sent_instant_message& message);
extern void (*im_queue_remove_observer)(const str& call_id);
