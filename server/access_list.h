// Access lists: whether a peer (address and port) may reach a service.
//
// Three kinds of knowledge decide: the manual entries the administrator keeps
// in table accesslist (address ranges by mask, for every service), the
// transport lists the system fills by itself (white entries for peers that
// proved themselves, black entries from the automatic blacklisting in
// blacklist.h, each with an optional life), and the white counts per address
// that the blacklisting reads to spare allowed peers.
//
// A manual entry outranks the transport lists; within the manual tables the
// longest matching mask decides. Within a transport list a black entry of the
// peer's host or of its address and port wins over a white one, and a white
// entry never lifts a black one: a blacklisted peer cannot talk itself free
// by being answered or by a later white entry.
//
// Threads: every change comes from the control side (control thread or
// callback thread, ctrl_run_mutex held). The server side's SIP reception
// calls access_check holding only srv_run_mutex, so the lists, the manual
// tables and the white counts are guarded by access_list_mutex, which every
// function here takes itself. Nothing else may be taken while it is held
// except timer_mutex (expiry timers are armed and cancelled inside).
//
// The control half includes this header (cmake/layers.txt, shared).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/ip_address.h"
#include "foundation/mutex.h"
#include "foundation/str.h"
#include "foundation/timer.h"

// The list an operation names; not the SIP transport_type (3 is TLS there).
enum access_transport : int32_t {
  access_manual = 0,
  access_sip_udp = 1,
  access_sip_tcp = 2,  // SIP over TCP, TLS and WebSocket connections
  access_http = 3,     // HTTP, HTTPS and the other TCP services
};

// An address prefix, possibly with a port. The address is kept as two
// big-endian words so that comparing the words compares the 16 address bytes
// as unsigned bytes from the first; an IPv4 address fills the first 4 bytes.
// Every bit beyond the bit length is zero.
struct ip_prefix {
  uint64_t high = 0;  // address bytes 0-7
  uint64_t low = 0;   // address bytes 8-15
  uint16_t port = 0;  // 0 in every prefix without a port
  uint16_t bits = 0;  // 48 (IPv4) or 144 (IPv6) with the port; up to 128 without

  // The address and port of the endpoint: bits = address bytes x 8 + 16.
  static ip_prefix host_and_port(const ip_endpoint& endpoint);
  // The prefix as a mask of the endpoint's address: 48 and 144 keep the
  // port, any other value keeps the first mask bits of the address only.
  static ip_prefix of(const ip_endpoint& endpoint, int32_t mask);
  bool has_port() const { return bits == 48 || bits == 144; }
  bool is_ipv6() const { return bits >= 64; }
  // The address alone: 32 or 128 bits, port 0.
  ip_prefix host() const;
  // The first n bits of the address, port 0, bits n.
  ip_prefix masked(int32_t n) const;
  // The address bytes by family (4 below 64 bits, else 16), masked.
  str address() const;
  // 20 bytes (address, port, bits; big-endian) that bind an expiry timer.
  str bit_string() const;
  static bool from_bit_string(const str& bytes, ip_prefix& out);
};

inline bool operator<(const ip_prefix& a, const ip_prefix& b) {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  if (a.port != b.port) return a.port < b.port;
  return a.bits < b.bits;
}
inline bool operator==(const ip_prefix& a, const ip_prefix& b) {
  return a.high == b.high && a.low == b.low && a.port == b.port && a.bits == b.bits;
}

// An entry of a transport list.
struct access_entry {
  bool enabled = false;  // white (allowed) or black (blocked)
  timer expiry;          // on ctrl_timer_queue; idle means permanent
  str comment;           // why the entry exists
};

// A manual entry, mirrored from a row of table accesslist.
struct manual_entry {
  int32_t id = 0;  // row id in accesslist
  bool enabled = false;
};

using access_map = std::map<ip_prefix, access_entry>;
using manual_map = std::map<ip_prefix, manual_entry>;

// Mask lengths of the manual tables, longest first.
constexpr int ipv4_manual_tables = 15;
constexpr int ipv6_manual_tables = 4;
extern const int32_t ipv4_manual_lengths[ipv4_manual_tables];  // 32, 30, ... 8, 0
extern const int32_t ipv6_manual_lengths[ipv6_manual_tables];  // 128, 96, 64, 0

extern mutex access_list_mutex;
// Guarded by access_list_mutex.
extern access_map auto_sip_udp;
extern access_map auto_sip_tcp;
extern access_map auto_http;
extern std::map<str, int32_t> white_ports_sip_udp;  // address bytes -> white host-and-port entries
extern std::map<str, int32_t> white_ports_sip_tcp;
extern std::map<str, int32_t> white_ports_http;
extern manual_map ipv4_manual[ipv4_manual_tables];
extern manual_map ipv6_manual[ipv6_manual_tables];

// 1 allowed, -1 blocked, 0 not listed. transport 1 to 3 consults the manual
// entries and then that transport's list; any other value the manual
// entries only. Any thread; allocates nothing.
int32_t access_check(const ip_endpoint& endpoint, int32_t transport);
bool access_allowed(const ip_endpoint& endpoint, int32_t transport);

// The transport a connection of that listener kind (listeners.h) is checked
// against: SIP over TCP for SIP listeners, HTTP for every other kind.
int32_t access_kind_of(int32_t listener_kind);

// Adds or refreshes an entry of a transport list (1 to 3; others add
// nothing). mask: 48 or 144 for the address and port, 32 or 128 for the
// whole host. duration in seconds, 0 permanent; a refresh never shortens a
// life and never makes a permanent entry timed. An empty comment keeps the
// present one. A white entry also forgets the endpoint's failure record and,
// on transports 2 and 3, the address's connection counter; it is refused
// while the prefix or its host is black on that transport. Control side.
void access_list_add(const ip_endpoint& endpoint, int32_t mask, bool enabled, int32_t transport,
                     int32_t duration, const str& comment);
// Adds or replaces a manual entry (port ignored); a mask that is not one of
// the family's table lengths stores nothing. Control side.
void access_manual_add(const ip_endpoint& endpoint, int32_t mask, bool enabled, int32_t id);
// The manual entry of a row of table accesslist from its cells: adr (an IPv4
// or IPv6 literal, IPv6 possibly in brackets), mask (decimal, within the
// family's bits) and type ("true" allows). A row that does not read cleanly
// is logged and left out: false. Control side.
bool access_manual_add_row(const str& adr, const str& mask, const str& type, int32_t id);
// Removes the entry with that prefix from the list of transport (0 manual, 1
// to 3); nothing when there is none. Control side.
void access_list_remove(const ip_endpoint& endpoint, int32_t mask, int32_t transport);

// Expiry callbacks of the three transport lists (callback thread), each
// bound to one prefix's bit string.
void bw_sip_udp_expires(const str& bits);
void bw_sip_tcp_expires(const str& bits);
void bw_http_expires(const str& bits);

// Drops every entry, count and manual entry (tests and in-process restart).
void access_lists_clear();
