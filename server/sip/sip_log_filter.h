// The SIP packet-log choice of one domain, built from the domain's
// log_level text: which kinds of packets go to the domain's log and which
// peers are logged whatever the kind.
//
// Both halves keep a map of these by domain: the server side for what it
// receives, the control side for what it transmits (its header is open to
// the control half, cmake/layers.txt). Values; any thread.
#pragma once

#include <set>

#include "foundation/ip_address.h"
#include "foundation/str.h"

struct sip_log_filter {
  bool regs = false;      // REGISTER transactions
  bool subnot = false;    // SUBSCRIBE and NOTIFY
  bool dialog = false;    // packets of calls
  bool other = false;     // everything else
  std::set<str> watch;    // binary addresses (4 or 16 bytes) logged whatever the kind

  // Whether a received packet of that CSeq method, sender and call port is selected.
  bool matches(const str& cseq_method, const ip_endpoint& source, int32_t port) const;
};

// Blank-separated name=value words; regs, subnot, dialog and other are true
// for the exact value "true", watchlist adds the addresses of its form-coded
// value that parse as IPv4 or IPv6; other words are ignored.
sip_log_filter parse_sip_log_filter(const str& text);
