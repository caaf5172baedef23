// Server handlers of the configuration messages other than the settings:
// the domain list (kind 46), a domain's SIP log filter (kind 77), a leg's
// media listener links (kind 68) and the connection of a leg (kind 84); and
// the two tables the first two keep for the SIP reception.
//
// Server side: handlers and readers hold srv_run_mutex.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "server/sip/sip_log_filter.h"

// Every name of every domain, as sent, to the domain's row id; rebuilt whole
// by each domain list.
extern std::map<str, int32_t> srv_domain_names;

// Domain row id to its SIP packet-log filter.
extern std::map<int32_t, sip_log_filter> srv_domain_sip_filters;

void soap_replicate_domains(const str& payload);
void soap_sip_filter(const str& payload);
void soap_set_listener(const str& payload);
void soap_update_socket(const str& payload);
