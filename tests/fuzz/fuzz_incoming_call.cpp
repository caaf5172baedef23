// Arbitrary bytes as what an incoming call brings: the payload of an
// authentication request (decoded, identified and decided), and the pieces
// of a trunk call (a trunk's destination rules, request URI and headers)
// for the default destination and the number context, over a small
// in-memory domain. Nothing may crash, and every request gets exactly one
// decision.
#include <cstdint>
#include <cstdlib>

#include "bus/soap_queues.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/call_authentication.h"
#include "pbx/default_destination.h"
#include "pbx/number_context.h"

namespace {

int decisions = 0;

void set_up_once() {
  static bool done = false;
  if (done) return;
  done = true;
  register_tables();
  for (table* t : {&domains, &domain_alias, &users, &user_alias, &extensions, &trunks, &legs, &cobjs, &adrbook})
    t->set_persist(false);
  domains.set(1, col_domains_name, str("pbx.example.com"), false, false);
  domain_alias.set(1, col_domain_alias_domain, str("1"), false, false);
  domain_alias.set(1, col_domain_alias_name, str("pbx.example.com"), false, false);
  extensions.set(1, col_extensions_password, str("pw"), false, false);
  users.set(1, col_users_type, str("extensions"), false, false);
  users.set(1, col_users_domain, str("1"), false, false);
  users.set(1, col_users_id, str("1"), false, false);
  users.set(1, col_users_alias, str("1"), false, false);
  user_alias.set(1, col_user_alias_user, str("1"), false, false);
  user_alias.set(1, col_user_alias_domain, str("1"), false, false);
  user_alias.set(1, col_user_alias_name, str("41"), false, false);
  trunks.set(1, col_trunks_domain, str("1"), false, false);
  kadmel_post_observer = [](const str&) { ++decisions; };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  set_up_once();
  const str text(data, static_cast<int32_t>(size));

  incoming_call_info call;
  decode_incoming_call_info(text, call);
  decisions = 0;
  authenticate_incoming_call(call);
  if (decisions != 1) abort();

  // Lines: rules, request URI, To, From, Diversion.
  str rest = text;
  str parts[5];
  for (str& p : parts) p = rest.pop_line();
  trunks.set(1, col_trunks_dial_extension, parts[0], false, false);
  trunks.set(1, col_trunks_global, str(size % 2 ? "true" : ""), false, false);
  trunks.set(1, col_trunks_use_epid, str(size % 3 ? "true" : ""), false, false);
  trunks.set(1, col_trunks_interoffice, str(size % 5 ? "true" : ""), false, false);
  int32_t domain = 0;
  account_alias_ids account;
  str destination;
  find_default_destination(1, ::uri(parts[1]), name_addr(parts[2]), name_addr(parts[3]), name_addr(parts[4]), domain,
                           account, destination);
  if ((account.first == 0) != (account.second == 0) && account.first != 1) abort();
  for (int i = 2; i < 5; ++i) put_number_into_context(1, i == 2 ? 1 : 0, name_addr(parts[i]));
  return 0;
}
