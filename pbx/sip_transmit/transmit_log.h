// The packet log of what the control side transmits: each SIP packet sent
// is copied into its call leg's packet capture and logged ("SIP Tx") in the
// system log by the SIP log settings and the watch list, and in its domain's
// log by the domain's own filter (built from the domain's log_level cell on
// first use and kept until the domain's log settings are applied again).
// log_incoming_invite logs the INVITE of a new incoming call once its
// domain is known.
//
// Control side, ctrl_run_mutex held (the callback and the control thread).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "server/sip/sip_log_filter.h"

// The control side's filters by domain id.
extern std::map<int32_t, sip_log_filter> domain_sip_log_filters;

// One packet as it went on the wire (or its log copy); port is the call
// leg's index, any value outside 0-1023 for none; direction "Tx".
void log_sip_packet(int32_t domain, int32_t port, const str& packet, const str& method, const str& direction,
                    const ip_endpoint& local, const ip_endpoint& remote);

void log_incoming_invite(int32_t domain, int32_t port, const ip_endpoint& remote, const str& packet);

// Drops the domain's kept filter, so that its next packet builds it anew
// from the domain's log settings.
void forget_domain_sip_log_settings(int32_t domain);
