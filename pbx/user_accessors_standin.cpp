#include "pbx/user_accessors.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/uri.h"
#include "pbx/caller_identity_standin.h"

str user_sip_uri(int32_t user, int32_t alias) {
  const int32_t row = alias != 0 ? alias : users.get(user, col_users_alias).to_int();
  const str name = user_alias.get(row, col_user_alias_name);
  const str domain = domain_name(user_alias.get(row, col_user_alias_domain).to_int());
  if (name.empty()) return domain.empty() ? str("sip:") : str("sip:") + domain;
  if (domain.empty()) return str("sip:") + name + str("@");
  return uri::uri_from_fields(str("sip"), name, domain, str()).to_string();
}
