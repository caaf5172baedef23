// Until the trunk's destination rules exist: the number of the request URI in
// the trunk's domain.
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/default_destination.h"

void find_default_destination(uint32_t trunk, const uri& request_uri, const name_addr&, const name_addr&,
                              const name_addr&, uint32_t& domain, account_ref& account, str& destination) {
  ::uri u = request_uri;
  int_pair_init(account);
  domain = trunks.get(static_cast<int32_t>(trunk), col_trunks_domain).to_unsigned();
  destination = u.user_or_number();
}
