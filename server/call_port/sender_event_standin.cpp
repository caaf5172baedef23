#include "server/call_port/call_port.h"

// Stand-in: the relayed event of that source ends; its queue is emptied.
void call_port::end_sender_event(int32_t source_port, int32_t kind) {
  const int32_t i = find_sender(source_port, kind);
  if (i < 0) return;
  senders[i].read = senders[i].write;
  senders[i].audio_mode = true;
}
