// Access lists: which peers may reach the system, per transport, and the
// counting of failed attempts towards automatic blacklisting.
//
// Transports (access kinds): 0 the manual entries, 1 SIP over UDP, 2 SIP over
// TCP and TLS, 3 HTTP and the other TCP services.
//
// This version keeps host entries per transport and counts failed attempts
// per address; masks, expiry and the blacklisting thresholds join it with
// the access-list subsystem. Control side, ctrl_run_mutex held.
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

// Adds or replaces the host entry of the peer's address on a transport (0
// for the manual list).
void access_list_add(const ip_endpoint& peer, bool enabled, int32_t transport);
void access_list_remove(const ip_endpoint& peer, int32_t transport);

// Counts an event of the given weight against the address on a transport.
void authentication_failed(uint64_t now, const ip_endpoint& peer, int32_t count, int32_t transport,
                           const str& reason, const str& user);
// Erases the address from the counted attempts of SIP over TCP (transport
// 2) or from the table shared by the other transports.
void forget_failed_attempts(const ip_endpoint& peer, int32_t transport);

// Counted attempts: key (transport 2, or 0 for the shared table, and the
// address bytes) to the summed weight.
extern std::map<std::pair<int32_t, str>, int32_t> failed_attempts;
