#include "pbx/registration_credentials_standin.h"

#include "db/accounts/account_settings.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/registrations_standin.h"

void refresh_registration_credentials(int32_t) {}

void user_auth_credentials(int32_t account, const str& alias, credential_pairs& credentials) {
  credentials.emplace_back(alias, get_account_setting(account, str("password")));
  for (int32_t mac : get_user_macs(account))
    credentials.emplace_back(macs.get(mac, col_macs_adr), macs.get(mac, col_macs_pass));
}
