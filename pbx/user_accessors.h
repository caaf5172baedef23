// How the whole control side turns an account id into its domain, name,
// address, display name and SIP identity, and a domain id into its name.
//
// No state: every call reads the cells it needs on the calling thread; only
// user_domain writes, and only its own account's `domain` cell. Id 0 means
// no row; missing rows and cells give 0 or empty texts, never an error.
// Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "foundation/uri.h"

// users.domain of the account; when empty, the domain of its primary alias,
// which is then written back so the fallback runs once. 0 for account 0.
int32_t user_domain(int32_t account_id);
// The text of the account's primary alias; empty for an unknown account.
str user_name(int32_t account_id);
// Primary alias, "@", name of that alias's own domain.
str user_address(int32_t account_id);
// The domain row's name; empty for 0 or an unknown id.
str domain_name(int32_t domain_id);
// The name shown for the account: for extensions the first and last names
// composed by the domain's display_format (else the setting nameformat),
// else the display cell of the account's type table.
str user_display_name(int32_t account_id);
// The account's name-addr text; a non-empty current text is kept when the
// account's domain has canon "false".
str user_name_addr(int32_t account_id, const str& current);
// "sip:" alias "@" alias-domain of one alias (0: the primary alias, and then
// only the account is read).
str user_sip_uri(int32_t account_id, int32_t alias_id);
// A URI for a number or address in hand: a text with a host is taken as a
// URI (scheme "sip" added when it has none), else number@domain.
uri user_uri_in_domain(const str& text, int32_t domain_id);
