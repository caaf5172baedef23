// The destination walk of a pending packet: its resolve_queue holds text
// steps ("url U", "a T H [P]", "aaaa T H [P]", "udp|tcp|tls A P",
// "discover H[:P]", "naptr N [T]", "enum N", "srv T N"), walked front
// first. A step hands the packet to transmission, waits for the DNS
// resolver (whose completion walks on), or puts more precise steps in front
// of the queue; the steps behind a used one stay as alternatives for the
// retransmission. An exhausted queue makes a local 404 (a DISCOVER message
// ends its trunk discovery instead).
//
// Server side only, srv_run_mutex held; the DNS completion re-enters with
// that mutex held and the resolver's own mutex not held.
#pragma once

#include "foundation/pending_packet_ref.h"
#include "foundation/str.h"

// Walks the queue until a step hands the packet over or waits.
void route_pending_packet(pending_packet_ref ref);
// Test seam: when set, takes the place of the walk. Null in the program.
extern void (*route_pending_packet_observer)(const pending_packet_ref& packet);

// Step handlers: true when the walk stops now (handed to transmission, or a
// DNS request is under way); false when the handler took its own step off
// the queue (and maybe put new ones in front) and the walk goes on.
bool resolve_udp(const pending_packet_ref& ref, const str& step);
bool resolve_tcp(const pending_packet_ref& ref, const str& step);
bool resolve_tls(const pending_packet_ref& ref, const str& step);
bool resolve_url(const pending_packet_ref& ref, const str& step);
bool resolve_a(const pending_packet_ref& ref, const str& step);
bool resolve_aaaa(const pending_packet_ref& ref, const str& step);
bool resolve_discover(const pending_packet_ref& ref, const str& step);

// Only digits and dots, exactly three dots.
bool is_ipv4_text(const str& text);
// Only hexadecimal digits and colons, at least one colon.
bool is_ipv6_text(const str& text);
