#include "pbx/user_address_standin.h"

#include "pbx/caller_identity_standin.h"
#include "pbx/registrations_standin.h"

str user_address(int32_t account) {
  return user_name(account) + "@" + domain_name(user_domain(account));
}
