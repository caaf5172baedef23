// The server's copies of the domain names (kind 46) and of each domain's
// SIP log filter (kind 77).
//
// Stand-in until the configuration handlers fill them: both tables stay
// empty in the program; tests fill them directly. Server side,
// srv_run_mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/str.h"

// A domain's SIP packet-log filter: the four kinds of traffic it logs and
// the addresses it logs whatever their kind.
struct sip_log_filter {
  bool regs = false;
  bool subnot = false;
  bool dialog = false;
  bool other = false;
  std::vector<str> watchlist;  // raw addresses, 4 or 16 bytes

  // Whether a received packet of that CSeq method, sender and call port is selected.
  bool matches(const str& cseq_method, const ip_endpoint& source, int32_t port) const;
};

// Every domain name and alias to its domain id.
extern std::map<str, int32_t> srv_domain_names;
// Domain id to its filter; a domain without one logs no packets.
extern std::map<int32_t, sip_log_filter> srv_sip_filters;
