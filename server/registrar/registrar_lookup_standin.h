// The registrar's records of REGISTER dialogues and registrar
// subscriptions, keyed by Call-ID, and the requests sent to them.
//
// Stand-in until the registrar exists: a record holds only what the
// in-dialog handlers change, and the senders only tell
// registrar_action_observer (null in the program). Server side,
// srv_run_mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "foundation/str.h"
#include "server/registrar/reg_instance.h"

// Sees each request a stand-in sender would send: the record's Call-ID (the
// key for a publication) and a short text. Null in the program.
extern void (*registrar_action_observer)(const str& call_id, const str& action);

void send_registration_notify(reg_instance& record, const str& event, const str& content_type,
                              const str& body);
void send_registration_request(reg_instance& record, const str& method, const str& to, const str& from,
                               const str& call_id, const str& content_type, const str& body,
                               const std::map<str, str>& headers);
void send_on_registration_route(reg_instance& record, sip_message& request);
void publisher_set_password(const str& key, const str& user_name, const str& password);
