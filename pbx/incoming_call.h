// The record of one incoming INVITE on the control side, as the server side
// reports it twice: with the authentication request of a new leg (up kind
// 31) and, once accepted, as a new call (up kind 32).
//
// The handler of each message builds an empty record on its stack, decodes
// the payload into it and hands it by reference to the authentication or
// the routing; nothing keeps a pointer to it afterwards, so whatever must
// outlive the handler is copied into table rows. The raw payload stays in
// the record so that a call held for a lookup script can be decoded again.
// Control side only (ctrl_run_mutex held).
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
  name_addr contact;        // first Contact (accepted calls only)
  name_addr diversion;      // empty when the INVITE had none
  str trunk;                // trunk row id, "lo", or empty for no trunk
  str replaces;
  str codec;                // the leg's codec id as text (accepted calls only)
  str ppi;
  str pai;
  str rpi;
  str registration;         // REGISTER Call-ID of the registration it came from
  str source_text;          // "udp:192.0.2.1:5060", "udp:[2001:db8::1]:5060"
  str packet;               // the INVITE as received (authentication requests only)
  ip_endpoint source;       // authentication requests only
  bool privacy = false;     // Privacy lists "id"
  str auto_answer;          // "true" when the INVITE asks to be answered at once
  std::vector<str> history_info;  // name-addr texts in message order
  str connection;           // "tcp:<n>" or "tls:<n>" for a connection of ours
  str user_agent;
  str display_override;     // a re-routed call's changed caller name; never decoded
};

// Fills the record from a kind-31 or kind-32 payload: the whole payload as
// the raw message; a later field of a tag replaces an earlier one except
// History-Info, whose entries are appended in order; the privacy flag is set
// only by the exact text "true"; unknown tags are skipped. Name-addr and URI
// fields are parsed on first access.
void decode_incoming_call_info(const str& payload, incoming_call_info& call);
