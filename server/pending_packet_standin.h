// pending_packet: the record of a sent SIP message that may be retransmitted
// or waits for an answer, held through pending_packet_ref handles. Server
// side only, under srv_run_mutex.
//
// Only the reference count exists so far; the message, destination and
// timers join it with the SIP transport.
#pragma once

#include <cstdint>
#include <deque>

#include "foundation/ip_address.h"
#include "foundation/pending_packet_ref.h"
#include "foundation/str.h"
#include "foundation/timer.h"
#include "foundation/transport_type.h"
#include "server/sip/sip_message.h"

struct pending_packet {
  int32_t ref_count = 0;  // live handles; the last release frees the record

  // What the destination walk reads and writes.
  int32_t packet_number = 0;      // shown in its log lines
  sip_message message;            // the message to send
  std::deque<str> resolve_queue;  // resolution steps, the next one first
  int32_t resolve_steps = 0;      // steps taken, never reset
  int32_t resolve_limit = 50;     // steps allowed
  transport_type transport;       // of the chosen destination
  ip_endpoint address;            // of the chosen destination
  bool retransmit = false;        // retransmitted over UDP
  timer retransmit_timer;         // runs resend_packet
  int32_t backoff = 0;            // retransmission gap in units of 500 ms
};
