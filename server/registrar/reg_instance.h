// The registrar's records: one reg_instance per REGISTER dialogue or
// registrar subscription, keyed by Call-ID in reg_ins, and the index
// ipadr2regs from a source (transport and address) to the registrations
// heard from it, so a later request from a device can be matched to its
// registration. A record lives until its removal timer fires.
//
// reg_ins owns the records; request routing creates them. Everything runs
// on the server threads with srv_run_mutex held (the removal on the SIP
// timer thread), except reg_ins_info, which takes the mutex itself.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/timer.h"
#include "foundation/transport_type.h"
#include "server/auth/digest.h"
#include "server/sip/sip_message.h"

// The texts of the last request posted up, compared to tell an unchanged
// refresh: transport and source, From, To, contacts, event, event
// parameters, instance, web contact, User-Agent, Supported, Proxy-Require.
using register_snapshot = std::array<str, 11>;

struct reg_instance {
  std::vector<name_addr> route;  // Path (or Record-Route) entries, then the Contact
  ip_endpoint source;            // of the last request that passed the checks
  transport_type transport;      // of that request
  str connection_key;            // listener or connection that request came on
  bool flow = false;             // requests to the device go to source over transport
  bool path_supported = false;   // the REGISTER's Supported listed "path"
  bool answered = false;         // a 200 has been sent on this record
  int32_t log_domain = 0;        // domain id for domain log lines, set with the policy
  name_addr from;                // of the first request
  name_addr to;                  // of the first request, with the registrar's tag
  str call_id;
  int32_t notify_cseq = 1;       // CSeq number of the next NOTIFY
  str event;                     // package of a SUBSCRIBE in lower case; empty for a REGISTER
  str event_params;              // the Event header after its first ";"
  str user_agent;                // the last non-empty User-Agent
  bool policy_known = false;     // the policy (kind 76) has arrived
  bool policy_requested = false; // the policy request (kind 33) has been posted
  bool allowed = false;          // the policy lets the registration proceed
  str networks;                  // allowed networks; empty: any
  str realm;
  credential_list credentials;   // accounts the device may authenticate with
  str username;                  // of the first Authorization naming one, after a passed check
  int32_t auth_countdown = 0;    // requests before the next digest check: 0 the next one, -1 never
  bool send_date = false;        // the next 200 carries a Date header
  nonce_table nonces;
  std::vector<sip_message> security_pending;  // waiting for the policy; at most 10
  std::vector<sip_message> register_pending;  // posted up, waiting for kind 45; at most 10
  int32_t expires = 20;          // seconds granted by the control side's last answer
  ::timer timer;                 // runs remove_registration with the Call-ID
  register_snapshot sent_snapshot;
};

extern std::map<str, reg_instance> reg_ins;     // Call-ID -> record
extern std::multimap<str, str> ipadr2regs;      // source key ("udp:192.0.2.5:5060") -> Call-ID

// The removal timer's callback: drops the record and its traces and tells
// the control side (kind 42).
void remove_registration(const str& call_id);
// Arms the record's removal timer, replacing a pending run.
void arm_registration_removal(reg_instance& record, int32_t seconds);

// The Call-ID of the registration (not subscription) the request was sent
// from, by its source and From user; empty when none.
str find_source_registration(const sip_message& request);

// True when the transport and address are the source of a registration
// that has been answered with a 200 (the connection key is not looked at).
bool authenticated_registration_flow(const str& connection, const transport_type& transport,
                                     const ip_endpoint& address);

int32_t reg_ins_count();
int32_t ipadr2regs_count();
// One line per record: "\r\nr=%d/n=%d/sp=%d/rp=%d".
str reg_ins_info();
