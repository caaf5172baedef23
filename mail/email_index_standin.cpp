#include "mail/email_index_standin.h"

std::map<int32_t, str> unregistered_email_addresses;

void unregister_account_email_addresses(int32_t account, const str& list) {
  unregistered_email_addresses[account] = list;
}
