// Dialog records of a call leg: one per remote tag (a forked INVITE may be
// answered by several phones), each holding the route set in the order
// requests pass it and, as its last entry, the remote target. The record
// under the empty tag is the initial route of an outgoing leg.
//
// These are the leg-independent steps; call_port::update_dialog_record and
// call_port::log_route_set apply them to a leg. Server side, srv_run_mutex
// held.
#pragma once

#include <map>
#include <vector>

#include "foundation/name_addr.h"
#include "foundation/str.h"

class sip_message;

struct dialog_record {
  bool fixed = false;              // the route set no longer changes
  std::vector<name_addr> targets;  // route entries, then the remote target
};
using dialog_record_map = std::map<str, dialog_record>;

// Builds or refreshes the record that a received message belongs to
// (RFC 3261 12.1.1, 12.1.2, 12.2): a response below 300 as caller, a request
// as callee. A 2xx to a re-INVITE or UPDATE refreshes the remote target of a
// fixed record (12.2.1.2). `tag` gets the record's tag (empty for a failure
// response). False when nothing is to be logged: no Contact and no target
// to fall back on.
bool update_dialog_records(dialog_record_map& records, sip_message& message, str& tag);

// One line per record in map order, "Route:" or "Route <tag>:", each target
// as " <composed name-addr>" separated by ",", " (fixed)" for a fixed one;
// then the outbound proxy when there is one. Lines end in CR LF.
str route_set_text(dialog_record_map& records, const str& outbound_proxy);

// Setting log_sip_routing is exactly "true"; read on every use, so that a
// change takes effect at once.
bool route_logging_on();
