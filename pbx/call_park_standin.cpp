#include "pbx/call_park_standin.h"

#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/user_accessors.h"

int32_t retrieve_parked_call(int32_t user, int32_t, const str& orbit) {
  if (orbit.empty()) return 0;
  const int32_t account = find_account(user_domain(user), orbit);
  if (account == 0) return 0;
  return cobjs.find2(col_cobjs_ia, str::str_int(account), col_cobjs_type, str("orbit"));
}

int32_t directed_pickup(int32_t, int32_t, const str&, int32_t) { return 0; }

int32_t undirected_pickup(int32_t, int32_t) { return 0; }
