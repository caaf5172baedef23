#include "pbx/registration_requests_standin.h"

#include "db/accounts/lookup.h"
#include "foundation/name_addr.h"
#include "foundation/uri.h"
#include "pbx/caller_identity_standin.h"
#include "pbx/registration_credentials_standin.h"
#include "pbx/registrations_standin.h"

void (*registration_credentials_observer)(const register_policy_request& record) = nullptr;

void registration_credentials(const register_policy_request& record) {
  if (registration_credentials_observer) registration_credentials_observer(record);
  name_addr from(record.from);
  uri& u = from.get_uri();
  const int32_t domain = find_domain(u.get_host());
  const int32_t account = find_account(domain, u.user_or_number());
  if (account == 0) {
    post_register_policy_set(false, 0, record, str(), str(), credential_pairs(), false);
    return;
  }
  credential_pairs pairs;
  user_auth_credentials(account, user_name(account), pairs);
  post_register_policy_set(true, domain, record, str(), domain_name(domain), pairs, false);
}
