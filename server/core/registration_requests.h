// Handlers of the down kinds addressed to the registrar rather than to a
// call leg: NOTIFY (53) and MESSAGE (52) to registered phones, the
// credentials of a registration (71), the password of a held publication
// (55) and the answer to a ua-profile subscription (81).
//
// SIP timer thread, srv_run_mutex held (checked, except by the handler of
// kind 81).
#pragma once

#include "foundation/str.h"

void soap_send_notify(const str& payload);
void soap_send_message(const str& payload);
void soap_set_password(const str& payload);
void soap_send_password(const str& payload);
void soap_ua_profile_answer(const str& payload);
