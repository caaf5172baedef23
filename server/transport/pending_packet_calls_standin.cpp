// Nothing transmits yet: the calls only reach the test observers.
#include "server/transport/pending_packet_calls_standin.h"

#include "server/pending_packet_standin.h"

void (*send_a_packet_observer)(const pending_packet_ref& ref) = nullptr;
void (*erase_pending_packet_observer)(const pending_packet_ref& ref, const str& call_id) = nullptr;

void send_a_packet(pending_packet_ref ref) {
  if (send_a_packet_observer) send_a_packet_observer(ref);
}

void resend_packet(pending_packet_ref ref) { (void)ref; }

void erase_pending_packet(pending_packet_ref ref, const str& call_id) {
  if (ref) ref.get()->retransmit_timer.clear();
  if (erase_pending_packet_observer) erase_pending_packet_observer(ref, call_id);
}
