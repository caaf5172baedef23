// The registrar's records of REGISTER and SUBSCRIBE dialogs, its connection
// index, and the checks and hand-overs that request routing uses.
//
// Stand-in until the registrar exists: the tables are real (request routing
// and registration intake keep them in step), handle_register_request only
// reports to the stand-in observer, and the digest checks refuse every
// request with 403 unless a test installs digest_check_test. Server side,
// srv_run_mutex held.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/ip_address.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/transport_type.h"
#include "server/sip/sip_message.h"

struct trunk;

struct reg_instance {
  int32_t auth_countdown = 0;  // requests left before the next digest check
  str networks;                // allowed source networks; empty: any
  bool allowed = false;        // the control side's policy admits it
  bool security_pending = false;
  bool register_pending = false;
  str call_id;
  ip_endpoint source;           // where its dialog was last heard from, once authenticated
  transport_type transport;
  bool registered = false;      // accepted by the registrar
  int32_t number = 0;           // above 0 once the registrar numbered it
  int32_t domain = 0;
  name_addr address_of_record;
};

// Call-ID of the dialog to its record.
extern std::map<str, reg_instance> registration_table;
// Connection key ("udp:192.0.2.5:5060") to Call-IDs of `registration_table`.
extern std::multimap<str, str> registration_connections;

// Drops the record and its connection-index entries.
void remove_registration(const str& call_id);
// The registrar's processing of a REGISTER or SUBSCRIBE of the record.
void handle_register_request(reg_instance& record, sip_message& request);
// Digest checks; true when the check answered the request itself.
bool trunk_check_credentials(trunk& t, sip_message& request);
bool check_register_request(reg_instance& record, sip_message& request);
// The Call-ID of the registration the request was sent from; empty when unknown.
str find_sending_registration(const sip_message& request);

// Tests decide the digest checks: true means the check answered.
extern bool (*digest_check_test)(const sip_message& request);
