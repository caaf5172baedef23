// Internal to the database consistency check: the account pass (old forms
// of extension settings, credentials, greetings, ACD limits, broken
// accounts) and the test that tells an unreadable encrypted cell from a
// stored bad value.
//
// Control side only, like database_sanity_check itself.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "foundation/str.h"

class table;

// (extensions row id, column) of credentials whose cells did not decrypt.
using cell_set = std::set<std::pair<int32_t, str>>;

// The credential cells of every extension that did not decrypt, taken
// before the pass writes any row: a row written again holds whatever it
// held encrypted under the current key, and would then pass for readable.
cell_set find_undecryptable_credentials();

// Walks every account once; data_version is the number of the setting
// `version` taken before the domain step. Credentials in `undecryptable`
// are reported instead of replaced.
void check_accounts(int32_t data_version, const cell_set& undecryptable);

// True when the row file of the row holds the column as an encrypted cell
// whose decrypted text is not valid UTF-8 and is what the table still holds:
// the cell did not decrypt with the current key, as opposed to a value that
// was stored bad. Reads the row file; meant for the rare suspicious value.
bool cell_undecryptable(const table& t, int32_t id, const str& column);
