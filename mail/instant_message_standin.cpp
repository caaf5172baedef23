#include "mail/instant_message_standin.h"

void (*send_im_observer)(const sent_instant_message& message) = nullptr;
void (*im_queue_remove_observer)(const str& call_id) = nullptr;

void send_im(int32_t from_account, int32_t to_account, int32_t reply_to, const str& content_type,
             const str& text, const str& subject, int32_t flags) {
  (void)reply_to;
  (void)flags;
  if (send_im_observer) send_im_observer({from_account, to_account, content_type, text, subject});
}

void im_queue_remove(const str& call_id) {
  if (im_queue_remove_observer) im_queue_remove_observer(call_id);
}
