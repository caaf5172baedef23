#include "server/call_port/call_port.h"

// Stand-in: the relayed event of that source ends; its queue is emptied. The
// queue stays in event mode, so that the sending side's next packet is the
// event's end.
void call_port::end_sender_event(int32_t source_port, int32_t kind) {
  const int32_t i = find_sender(source_port, kind);
  if (i < 0) return;
  senders[i].read = 0;
  senders[i].write = 0;
}
