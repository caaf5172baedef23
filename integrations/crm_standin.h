// Sessions of the users' CRM connections: one per "domain:account" key,
// logging in to the CRM and posting call records.
//
// Stand-in until the CRM connectors exist: no session is kept and nothing
// is sent; a call record goes to an observer that tests install (null in the
// program). Control side, ctrl_run_mutex held.
#pragma once

#include <memory>

#include "foundation/str.h"

struct crm_session {
  str key;  // "%s:%s": domain id and account id
};

struct crm_call_record {
  str domain, account, number, text, direction, duration, cmc;
  bool flag = false;
  str username, password, address, type;
};

extern void (*crm_call_record_observer)(const crm_session& session, const crm_call_record& record);

// The session stored under the key; empty when there is none.
std::shared_ptr<crm_session> crm_find_session(const str& key);

void crm_log_call_record(const std::shared_ptr<crm_session>& session, const str& domain, const str& account,
                         const str& number, const str& text, const str& direction, const str& duration,
                         const str& cmc, bool flag, const str& username, const str& password, const str& address,
                         const str& type);
