// Permission groups: which accounts of a domain may use which feature, and
// on which target accounts. A group (table `groups`) belongs to one domain,
// grants its words (`group_permissions`) to its members (`group_members`,
// "*" = every account) and, by its scope, limits the targets: "public" every
// account, "specific" those listed in `group_access`, "except" those not
// listed, anything else the group's own members. The eight standard words
// belong to everybody until a group of the domain takes them over.
//
// Stateless: every check reads the tables (indexed lookups only) and keeps
// nothing, so a change to a group shows at the next check. Control side
// only: callers hold ctrl_run_mutex. The acting account always comes first,
// the target second.
#pragma once

#include <cstdint>

#include "db/resultset.h"
#include "foundation/str.h"

// "call", "cell", "blf", "pickup", "web", "app", "ahrec", "page".
bool is_standard_permission(const str& word);

// A member row of the group names the account, or "*". The account's domain
// is not looked at.
bool is_group_member(int32_t group, int32_t account);
// Adds a member row (saved) unless is_group_member already holds.
void add_group_member(int32_t group, int32_t account);
// The member accounts; a "*" row gives every enabled extension of the
// group's domain instead. Listed ids are not checked for existence.
resultset get_group_member_accounts(int32_t group);
// The target accounts listed in `group_access` for the group.
resultset get_group_access_accounts(int32_t group);

// Whether the account sees the group: its owner always, else by scope.
bool group_applies_to_account(int32_t group, int32_t account);
// Some group of the domain has the word (members not considered).
bool domain_grants_permission(int32_t domain, const str& word);

// May the account use the word at all (no target)?
bool account_has_permission(int32_t account, const str& word);
// May the account use the word on the target account? Never across domains:
// a target that is missing or of another domain than the acting account is
// refused; target 0 (no account) is refused as well.
bool account_has_permission_to(int32_t account, int32_t target, const str& word);
// Is the word granted through a public group (no default for standard words)?
bool account_has_general_permission(int32_t account, const str& word);
