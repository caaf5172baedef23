// Turning outside names into domain and account ids: domain names and
// aliases, account names within a domain, "name@domain" addresses, plus the
// syntax rules for domain, account and dial-plan names and the small tests
// every caller needs (is the account an extension, is it disabled).
//
// Stateless free functions over the tables domains, domain_alias, users and
// user_alias; every lookup goes through a column's value index. Control side
// only: callers hold ctrl_run_mutex (or run at start-up before the threads).
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/str.h"

// Account id first, alias id (the user_alias row) second; (0, 0) when
// nothing qualifies.
using account_alias_ids = std::pair<int32_t, int32_t>;

// The domain holding the name (any case); the domain holding the alias
// "localhost" when none does; 0 for the empty name or when neither exists.
int32_t find_domain(const str& name);
// The domain holding the name (any case), without the "localhost" fallback.
int32_t find_domain_by_alias(const str& name);

// The enabled account of the domain with that name (any case); 0 otherwise.
int32_t find_account(int32_t domain_id, const str& name);
// Like find_account, but the name is compared exactly as given (dialled
// numbers), answering the alias row too.
account_alias_ids find_account_alias(int32_t domain_id, const str& name);
// The first enabled account holding the name exactly, in any domain.
account_alias_ids find_account_alias_any_domain(const str& name);
// "name@domain": the domain part through find_domain (so unknown domains
// fall back to the default one), the name through find_account. An address
// without "@" finds nothing.
int32_t find_account_by_address(const str& address);
account_alias_ids find_account_alias_by_address(const str& address);

bool account_is_disabled(int32_t account_id);
// False for 0 without touching any row.
bool is_extension(int32_t account_id);

// The domain part of the address; without one, the only alias name of a
// single-named system, else the empty str. Walks domain_alias.
str default_domain_of_address(const str& address);
// "<sip:name@domain>" with the user part escaped.
str get_account_sip_uri(int32_t domain_id, const str& name);

// Syntax rules. Domain names must be lower-cased by the caller.
bool is_valid_domain_name(const str& name);
bool is_valid_account_name(const str& name);
// A byte allowed in dial plan and trunk names.
bool is_name_char(unsigned char c);
