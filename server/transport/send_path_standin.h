// The SIP send path and the repetition test of the transaction layer.
//
// Stand-in until the send path and the pending packets exist: send_packet
// reports the message's first line to the stand-in observer (tests install
// send_packet_observer to see the whole message) and sends nothing;
// message_repetition absorbs nothing unless a test installs
// message_repetition_test. Server side, srv_run_mutex held.
#pragma once

#include "server/sip/sip_message.h"

// Sends a request or response; the caller's object is not changed.
void send_packet(const sip_message& message);
// True when the transaction layer answered or absorbed the received message.
bool message_repetition(sip_message& message);

extern void (*send_packet_observer)(const sip_message& message);
extern bool (*message_repetition_test)(const sip_message& message);
