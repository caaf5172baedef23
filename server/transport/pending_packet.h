// pending_packet: the record of a SIP message the server side sent and may
// have to send again, or that waits for an answer; pending_packets, the
// server-wide table of them by Call-ID; and the work done on them: matching
// every received packet against the table (repetitions, answers, late
// answers), the retransmission timer and the transaction time-out.
//
// A record is made by the send path, linked into the table and held through
// pending_packet_ref handles: the table entry, each armed timer (its
// callback argument) and callers. Its timers run on sip_timer_queue.
// Everything here runs on the server side with srv_run_mutex held.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "foundation/ip_address.h"
#include "foundation/pending_packet_ref.h"
#include "foundation/str.h"
#include "foundation/timer.h"
#include "foundation/transport_type.h"
#include "server/sip/sip_message.h"

struct pending_packet : pending_packet_count {
  int32_t packet_number;    // from a process-wide count, first record 1
  str packet_text;          // wire template of the latest UDP transmission
  sip_message message;      // as transmitted: Via with branch and CSeq set
  int32_t resolve_steps = 0;   // destination-resolution steps done
  int32_t resolve_limit = 50;  // most steps allowed
  bool answered = false;    // a final answer, or the ACK of this INVITE response, came
  int32_t final_status = 0; // status of the first final answer to this request
  bool ended = false;       // INVITE given up at its time-out; only late answers still match
  bool proceeding = false;  // an INVITE that a provisional answer reached: it waits for its final one
  str destination;          // channel text given by the send path
  ip_endpoint address;      // resolved destination
  transport_type transport; // of the resolved destination
  bool retransmit = false;  // resend over UDP until answered
  std::deque<str> resolve_queue;  // resolution steps and alternative destinations, front first
  timer retransmit_timer;   // runs resend_packet
  int32_t backoff = 0;      // current gap in units of 500 ms
  uint64_t created_ns;      // monotonic
  timer timeout_timer;      // runs pending_packet_timeout
  str target_host;          // host of a request's target, for TCP and TLS

  pending_packet();
};

// Call-ID -> records; the entries of one Call-ID stay in linking order.
extern std::multimap<str, pending_packet_ref> pending_packets;
extern int32_t pending_packet_count_made;  // records ever made
extern uint32_t pending_packet_links;      // calls of link_pending_packet

constexpr int64_t retransmit_unit_ns = 500000000;      // T1, 500 ms
constexpr int32_t retransmit_backoff_cap = 8;          // T2 = 4 s for all but INVITE
constexpr int64_t transaction_timeout_ns = 32000000000;  // 64 * T1
constexpr int64_t pending_packet_max_age_s = 600;

// Adds the entry after the existing ones of that Call-ID; every 16th link
// (the 1st, 17th, ...) also drops entries older than 600 seconds.
void link_pending_packet(const str& call_id, const pending_packet_ref& packet);
// Removes the first entry of the Call-ID holding that record, if any, and
// always cancels both of the record's timers.
void erase_pending_packet(const pending_packet_ref& packet, const str& call_id);
// Test seam: when set, takes the place of erase_pending_packet. Null in the
// program.
extern void (*erase_pending_packet_observer)(const pending_packet_ref& packet, const str& call_id);

// Matches a received packet against the table. True when it was a
// repetition or has been dealt with here (the caller drops it), false when
// the caller routes it.
bool message_repetition(sip_message& message);
// Test seam: when set, decides in place of message_repetition. Null in the
// program.
extern bool (*message_repetition_test)(const sip_message& message);
// Stops the retransmission of the first provisional response of the
// Call-ID with that CSeq number and method (a PRACK came, or the leg is done).
void stop_message_repetition(const str& call_id, uint32_t cseq, const str& method);

// Timer callbacks.
void resend_packet(pending_packet_ref packet);
void pending_packet_timeout(pending_packet_ref packet);

// Arms the retransmission timer after backoff x 500 ms.
void arm_retransmission(const pending_packet_ref& packet);
// Arms the transaction time-out, 32 s from now.
void arm_transaction_timeout(const pending_packet_ref& packet);
// Acknowledges a failure answer (300 and above) to an INVITE that the
// server side sent and still holds: the ACK belongs to the INVITE's
// transaction (RFC 3261 17.1.1.3), so it takes the INVITE's Request-URI,
// route, CSeq number and branch and the answer's To, and goes where the
// INVITE went. False when no such INVITE is pending.
bool acknowledge_invite_failure(sip_message& response);

// "udp 192.0.2.1 5060 <destination>": a send step to the record's resolved
// destination, so that a request derived from it goes the same way.
str resolved_destination_line(const pending_packet& packet);
