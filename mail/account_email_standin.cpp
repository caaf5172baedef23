#include "mail/account_email_standin.h"

void register_account_email_addresses(int32_t, const str&) {}

void notify_extension_status(int32_t, int, int) {}
