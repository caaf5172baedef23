// Creating an account of any type, or replacing the names of one: the
// `users` row (type, primary alias, domain) and one `user_alias` row per
// name. The web account pages, the CO-line page, SOAP requests and the
// domain import all come through create_account; the form pages go through
// create_account_from_session, which turns the answer into page variables.
//
// Writes the global tables `users` and `user_alias` and reads `trunks`;
// control side only (ctrl_run_mutex held), so the name checks and the writes
// form one uninterrupted sequence.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "foundation/str.h"

struct web_session;

// The new or changed account id in decimal, or the word naming the first
// failed check: "invalid_user_type" (not an account type), "no_username"
// (no usable name, or a name that is no valid account name) or "user_exists"
// (a name held by another account, or a "+" number the caller may not set).
// Nothing is written unless the answer is a number.
//
// account_id 0 creates a new account; any other id has all its names
// replaced by the given ones, the first becoming the primary one. Numbers
// beginning with "+" must be unique in the whole system unless
// plus_names_per_domain is set (domain import).
str create_account(int32_t domain_id, int32_t account_id, const std::vector<str>& names,
                   const str& type, bool is_system_admin, bool plus_names_per_domain);

// Takes the account id ("id") and domain ("domain") from the session's
// variables and the caller's rights from its role. On success sets
// "user_created" and "user_primary" and returns the id; otherwise sets the
// variable named by the answer word to "true" and returns 0.
int32_t create_account_from_session(web_session& session, const std::vector<str>& names,
                                    const str& type);

// Exactly one of the twelve account type words.
bool is_account_type(const str& text);

// Adds to `out` (not emptied first) every account name of the domain that
// does not begin with "+".
void domain_alias_name_set(int32_t domain_id, std::set<str>& out);

// The account id text of the extension of the domain holding exactly that
// name; empty when the name is free or belongs to another account type.
str find_extension_by_name(const str& domain_id_text, const str& name);
