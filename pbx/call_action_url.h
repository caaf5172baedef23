// The connect action URL of a group call: when a member of an ACD queue or
// hunt group answers, the extension's and then the domain's
// `acturl_connect` are sent with the variables of the call.
//
// Variables: id, callid, domain, lang, clip, group, extension, and for each
// of from, to, orig-from and orig-to the stored name-addr, its -ani-raw
// (user part or tel number), -ani (local form), -ani-e164, -ani-nanpa,
// -ani-plus, -ani-row and -display. Caller texts are encoded by the action
// client for where they land (URL-encoded in the URL, escaped in the body).
//
// Control side, ctrl_run_mutex held; reads tables only, keeps nothing.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "integrations/action_url_standin.h"

void send_call_action_url(uint32_t cobj, uint32_t domain, uint32_t group, uint32_t extension);

// The variable set that send_call_action_url sends.
action_variables call_action_variables(uint32_t cobj, uint32_t domain, uint32_t group, uint32_t extension);

// One header (name-addr text) under the base name with its number forms
// and display name.
void add_ani_variables(action_variables& variables, uint32_t domain, const str& base, const str& header);
