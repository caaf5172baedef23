#include "mail/email_index_standin.h"

void (*email_unregister_observer)(int32_t account, const str& list) = nullptr;

void unregister_account_email_addresses(int32_t account, const str& list) {
  if (email_unregister_observer) email_unregister_observer(account, list);
}
