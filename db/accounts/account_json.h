// Operations over one extension or over the accounts of a domain that are
// not lookups: replacing an extension's weak credentials, counting a
// domain's push-capable registrations, the policy tests of single account
// settings, and the JSON arrays of an extension's messages and of a domain's
// trunks, extensions and registrations.
//
// No state of their own. The JSON builders append chunks to a vector that
// the caller owns; the chunks concatenated form one JSON array. Control side
// only: callers hold ctrl_run_mutex.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

struct web_session;

// Replaces whichever of the SIP password, web password and mailbox PIN fail
// the password policy with fresh random ones, after an event-log entry that
// names them; logs that the extension is already secure when none fails.
// The session supplies the address and login name of the event-log entry.
void secure_extension(int32_t account, const web_session& session);

// Push or WebRTC contacts summed over the domain's enabled extensions.
int32_t count_domain_push_contacts(int32_t domain);

// Whether the account's setting passes the password (PIN) policy; false for
// account 0.
bool account_setting_is_secure_password(int32_t account, const str& setting);
bool account_setting_is_secure_pin(int32_t account, const str& setting);

// [{"id":..,"type":..,"from":..,"to":..,"start":..,"duration":..,"new":..,
// "attribute":..}, ...] of the extension's messages; "[" "]" for any other
// account.
void messages_json(int32_t account, std::vector<str>& out);
// [{"id":..,"name":..}, ...] of the enabled trunks the domain may use.
void trunk_list_json(int32_t domain, std::vector<str>& out);
// The domain's extensions (disabled ones included) with their aliases.
void extension_list_json(int32_t domain, std::vector<str>& out);
// The domain's registrations (not subscriptions) with their ages in seconds.
void registration_list_json(int32_t domain, std::vector<str>& out);
