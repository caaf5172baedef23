// Access lists: which peers may reach the system, per transport, and the
// counting of failed attempts towards automatic blacklisting.
//
// Transports (access kinds): 0 the manual entries, 1 SIP over UDP, 2 SIP over
// TCP and TLS, 3 HTTP and the other TCP services.
//
// The control side fills the lists (from the settings and from table
// accesslist) and checks the peers of its connections against them, so the
// layer rules (cmake/layers.txt) open this header to the control half.
//
// Stand-in until the access-list subsystem exists: host entries per
// transport and failed attempts counted per address; masks, expiry and the
// blacklisting thresholds are missing, and the prefixes of table accesslist
// are only recorded, by row id, and nothing consults them. Control side,
// ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "foundation/ip_address.h"
#include "foundation/str.h"

enum access_transport : int32_t {
  access_manual = 0,
  access_sip_udp = 1,
  access_sip_tcp = 2,
  access_http = 3,
};

// 1 allowed, -1 refused (blacklisted or not allowed), 0 not listed. The
// transport's own entry decides; without one, a manual entry does.
int32_t access_check(const ip_endpoint& peer, int32_t transport);
bool access_allowed(const ip_endpoint& peer, int32_t transport);

// The transport a connection of that listener kind (bound_ports.h) is
// checked against: SIP over TCP for SIP listeners, HTTP for every other kind.
int32_t access_kind_of(int32_t listener_kind);

// Adds or replaces the host entry of the peer's address on a transport (0
// for the manual list).
void access_list_add(const ip_endpoint& peer, bool enabled, int32_t transport);
void access_list_remove(const ip_endpoint& peer, int32_t transport);

// An entry over the first bits of address and port (48 covers exactly one
// IPv4 address and port, 144 one IPv6 address and port), permitting or
// blocking, for duration seconds. The stand-in keeps no such entries: each
// call only goes to access_entry_observer, null in the program.
struct access_entry_request {
  ip_endpoint endpoint;
  int32_t bits = 0;
  bool permit = false;
  int32_t list = 0;  // access_transport
  int32_t duration = 0;  // seconds
  str comment;
};
extern void (*access_entry_observer)(const access_entry_request& request);
void access_list_add(const ip_endpoint& endpoint, int32_t bits, bool permit, int32_t list,
                     int32_t duration, const str& comment);

// Counts an event of the given weight against the address on a transport.
void authentication_failed(uint64_t now, const ip_endpoint& peer, int32_t count, int32_t transport,
                           const str& reason, const str& user);
// Erases the address from the counted attempts of SIP over TCP (transport
// 2) or from the table shared by the other transports.
void forget_failed_attempts(const ip_endpoint& peer, int32_t transport);

// Counted attempts: key (transport 2, or 0 for the shared table, and the
// address bytes) to the summed weight.
extern std::map<std::pair<int32_t, str>, int32_t> failed_attempts;

// One prefix of table accesslist.
struct accesslist_entry {
  ip_endpoint endpoint;
  int32_t bits = 0;  // prefix length over the address and the 16-bit port
  bool flag = false;
};

// Row id of table accesslist -> its entry; a row entered again replaces it.
extern std::map<int32_t, accesslist_entry> accesslist_entries;

void accesslist_add_entry(const ip_endpoint& endpoint, int32_t bits, bool flag, int32_t row);
