#include "mail/account_email_standin.h"

void register_account_email_addresses(int32_t, const str&) {}

void (*extension_status_observer)(int32_t account, int flag1, int flag2) = nullptr;

void notify_extension_status(int32_t account, int flag1, int flag2) {
  if (extension_status_observer) extension_status_observer(account, flag1, flag2);
}
