// Handlers of the down kinds that ask one call leg for a single SIP action
// or change of state: caller identity (62), re-INVITE (57), REFER (56), the
// REFER's response (39) and NOTIFY (40), INFO (59), advice of charge (51),
// NOTIFY talk or hold (54), the leg's credentials (37) and codecs (63), the
// copy of IVR state (36) and the release of a call port (11).
//
// Each takes its kind's inner fields, finds the leg with lookup_index and
// does nothing more when there is none. SIP timer thread, srv_run_mutex
// held (checked).
#pragma once

#include "foundation/str.h"

void soap_dialog_cid_set(const str& payload);
void soap_send_reinvite(const str& payload);
void soap_send_refer(const str& payload);
void soap_refer_response(const str& payload);
void soap_refer_notify(const str& payload);
void soap_send_info(const str& payload);
void soap_send_aoc(const str& payload);
void soap_send_notify_talk(const str& payload);
void soap_set_dialog_credentials(const str& payload);
void soap_set_codecs(const str& payload);
void soap_move_ivr(const str& payload);
void soap_delete_callport(const str& payload);
