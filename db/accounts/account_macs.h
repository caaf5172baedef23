// The plug-and-play phones of extensions: rows of `macs`, one per MAC
// address, listing the extensions that the phone carries, its own password
// and the domain it was made in. update_account_macs is the only writer of
// these rows; it also keeps the user-to-MAC index, the phone redirection
// service and the DHCP leases in step.
//
// Writes the global table `macs`; control side only (ctrl_run_mutex held,
// or start-up before the threads run).
#pragma once

#include <cstdint>
#include <set>

#include "foundation/str.h"

// The 12 upper-case hexadecimal digits of a MAC given with or without ":"
// separators, in either case; the empty str for anything else.
str normalize_mac(const str& text);

// Makes `mac_texts` the MAC list of the extension: it leaves the rows of
// addresses not in the list (deleting rows nobody else holds) and joins the
// rows of the listed ones, creating missing rows. An address that is no MAC,
// or whose row belongs to an extension of another domain, is skipped.
// Always asks the account's phones to resynchronise. True when a row was
// dropped, changed or created for the account.
bool update_account_macs(int32_t account_id, int32_t domain_id, const std::set<str>& mac_texts);

// Removes every account-id text whose account is no extension (0, unknown
// and deleted ids included).
void remove_non_extension_ids(std::set<str>& ids);
