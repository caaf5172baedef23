#include "foundation/log.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"

// Stand-in: keeps the first reason, stops sending and tells the observers.
void call_port::send_hangup(const str& reason) {
  if (!hangup_sent) {
    if (should_log(log_cat_media, 6))
      log_add_message_global(log_cat_media, 6, 0,
                             str::format("Port %d: Send hangup with reason %s", fmt_int(port_index), fmt_str(reason)),
                             str());
    hangup_sent = true;
    end_reason = reason;
  }
  sending = false;
  media_watch = false;
  if (on_call_port_hangup) on_call_port_hangup(port_index, reason);
  if (call_port_hangup_observer) call_port_hangup_observer(port_index, reason);
}

void call_port::timeout_release(int32_t index) {
  if (index < 0 || index >= call_port_count) return;
  if (call_port_release_observer) call_port_release_observer(index);
}
