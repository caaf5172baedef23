#include "pbx/registration_notices.h"

#include "pbx/registration_events_standin.h"

// The text goes where the registration log of the account goes.
void registration_status_notice(int32_t account, const str& text) { log_registration_event(account, text); }
