// The trunk record: creating and saving one row of table trunks from a web
// form or a REST body, with the default dial plan a domain gets with its
// first trunk and the random identifiers of a trunk (its uuid and its line
// secret).
//
// The row is written cell by cell without saving and saved once, so one
// change of a trunk hands it to the server side once (trunk_setup.h).
// Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

struct web_session;

// Creates (form "trunk" empty) or updates (form "trunk" = row id) the trunk
// named by the form's "name" in the session's "domain". A refused name sets
// the session's "dom_name" and "tname", a name another trunk of the domain
// uses sets "dom_exists" and "name"; neither writes anything. On creation the
// form's "trunk" is set to the new row id.
void save_trunk(web_session& session, std::map<str, str>& form);

// A trunk name: not empty, every byte a name character.
bool is_allowed_trunk_name(const str& name);

// Creates the row of a new trunk in the domain, unsaved, with its uuid,
// domain and line secret, gives the domain its default dial plan when it
// has none and puts the new id into the form's "trunk"; 0 when no row could
// be made.
int32_t create_trunk_row(std::map<str, str>& form, const str& name, int32_t domain_id);

// Writes the form's value for key into the column when the form has the
// key (also when empty), else the default when that is not empty; never
// saves the row.
void set_trunk_form_value(int32_t trunk_id, const str& column, const std::map<str, str>& form,
                          const str& key, const str& default_value);

// A domain without any dial plan gets "Default", with one entry that sends
// every number ("*") to the trunk, as its default dial plan.
void ensure_default_dial_plan(int32_t domain_id, int32_t trunk_id);

// "urn:uuid:" and a random version-4 UUID in lower-case hexadecimal.
str new_uuid_urn();
// Four hexadecimal digits of a random value ANDed with mask, ORed with bits.
str random_hex16(uint32_t mask, uint32_t bits);

// The secret a trunk registers as its Contact's line parameter: 16
// characters of 0-9 and a-z from the secure random source. A carrier that
// sends a request carrying it is taken for the trunk, so it must not be
// derivable from anything the trunk makes public.
str new_trunk_line();
