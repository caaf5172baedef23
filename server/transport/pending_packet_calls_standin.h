// Transmission and upkeep of pending packets as the destination walk calls
// them: send_a_packet (the hand-over to the control side), resend_packet
// (the retransmission timer) and erase_pending_packet (removal from the
// table).
//
// Stand-in until the send path exists: nothing is transmitted, nothing is
// resent, nothing is erased but the retransmission timer. Tests see the
// calls through the observers, which are null in the program. Server side,
// srv_run_mutex held.
#pragma once

#include "foundation/pending_packet_ref.h"
#include "foundation/str.h"

void send_a_packet(pending_packet_ref ref);
void resend_packet(pending_packet_ref ref);
void erase_pending_packet(pending_packet_ref ref, const str& call_id);

extern void (*send_a_packet_observer)(const pending_packet_ref& ref);
extern void (*erase_pending_packet_observer)(const pending_packet_ref& ref, const str& call_id);
