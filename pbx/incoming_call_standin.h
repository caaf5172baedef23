// The record of one incoming INVITE on the control side, and the
// authentication decision of a new leg (the routing of an accepted call is
// route_user_call, pbx/user_calls.h).
//
// Stand-in until call authentication exists: the record holds what the up
// messages of a new leg carry; the decision hands it to an observer that
// tests install, and decides nothing. Control side only (ctrl_run_mutex
// held).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/uri.h"

struct incoming_call_info {
  str raw_message;          // the payload as received, to decode again later
  str leg_id;               // the server's port index of the leg, as text
  str call_id;              // SIP Call-ID (accepted calls only)
  ::uri request_uri;        // P-Called-Party-ID URI, else the request URI
  name_addr from;
  name_addr to;
  name_addr contact;
  name_addr diversion;
  str trunk;                // trunk row id, "lo", or empty for no trunk
  str replaces;
  str codec;                // the leg's codec id as text
  str ppi;
  str pai;
  str rpi;
  str registration;         // REGISTER Call-ID of the registration it came from
  str source_text;          // "udp:192.0.2.1:5060"
  str packet;               // the request's first body part (policy requests only)
  ip_endpoint source;       // policy requests only
  bool privacy = false;
  str auto_answer;
  std::vector<str> history_info;
  str connection;
  str user_agent;
};

void authenticate_incoming_call(incoming_call_info& call);

// Null in the program; tests set it.
extern void (*authenticate_incoming_call_observer)(const incoming_call_info& call);
