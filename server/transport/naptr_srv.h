// The NAPTR, ENUM and SRV steps of the destination walk: they read a DNS
// answer that holds several records from the resolver's cache (asking the
// resolver and waiting when it has none), rank the records and put the
// steps made of them in front of the packet's resolve_queue.
//
//   naptr N [T]  SIP services of the domain N (RFC 3263), T the wanted
//                transport ("udp", "tcp", "tls" or none); no NAPTR record
//                falls back to the SRV names and then A and AAAA of N.
//   enum N       the E2U records of a telephone number's ENUM domain
//                (RFC 6116): the regexp turns the number into a SIP URI.
//   srv T N      the servers and ports behind the service name N.
//
// A regexp comes from the DNS, that is from outside: it runs under a small
// step budget and length bounds, and a record whose regexp passes them is
// skipped rather than used with its replacement.
//
// Server side only, srv_run_mutex held; the DNS completion re-enters the
// walk with that mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/pending_packet_ref.h"
#include "foundation/str.h"

// Both return true when a DNS request was started (the walk waits), false
// when the step took itself off the queue and the walk goes on.
bool resolve_naptr(const pending_packet_ref& ref, const str& step);
bool resolve_srv(const pending_packet_ref& ref, const str& step);

// The record lines of an answer (lines end at CR, LF or CR LF; the first
// empty line ends the answer) in ranked order: by the first number
// ascending (NAPTR order, SRV priority), then without randomise by the
// second ascending (NAPTR preference), with randomise by a random share of
// the second descending (SRV weight, RFC 2782). Equal ranks keep answer
// order.
std::vector<str> sort_dns_records(const str& answer, bool randomise);

struct naptr_flags {
  bool s = false;
  bool a = false;
  bool u = false;
  bool p = false;
};

// The flags S, A, U and P of a NAPTR flags text, either case; other
// characters are ignored.
naptr_flags parse_naptr_flags(const str& flags);

// Bounds on an ENUM or NAPTR regexp from the DNS: the work of one
// substitution, the length of the number it reads and of the URI it makes.
constexpr int64_t naptr_regexp_step_limit = 20000;
constexpr int32_t naptr_subject_max_length = 256;
constexpr int32_t naptr_result_max_length = 512;

// Test seam: the random draw (0 to 32767) of the SRV shares; null draws
// from the ranking's own generator.
extern uint32_t (*srv_share_random)();
