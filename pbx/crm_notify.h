// Telling outside parties about calls of extensions: the user's CRM
// integration (a "crmcall" WebSocket message to the user's open web
// sessions for a ringing call, and the call record of the account's CRM
// connection) and the script events "call-hungup" and "call-dialed".
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// outbound: the account placed the call, so the other party is the To's
// number; otherwise the From's. kind "dr" with duration "0" is a ringing
// report, the only one that reaches the web sessions.
void notify_crm_call(int32_t cobj, const str& domain, const str& account, bool outbound, const str& from,
                     const str& to, const str& duration, const str& cmc, bool flag, const str& kind);

// direction "Inbound" or "Outbound". Nothing without the account's CRM user
// name, password and address.
void crm_log_call(const str& account, const str& number, const str& domain, const str& direction,
                  const str& duration, const str& cmc, bool flag);

// Run on every progress-stage change (stage the new stage) and when a call
// phase closes (empty stage, duration the phase's length).
void notify_call_event(int32_t cobj, const str& domain, const str& from, const str& to, const str& kind,
                       const str& account, const str& duration, const str& cmc, bool flag, const str& stage);

// The user part of a name-addr's URI, or the number of a tel: URI.
str name_addr_number(const str& text);
