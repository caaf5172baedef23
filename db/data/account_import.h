// Turning one `users` element of a domain document into a working account of
// the target domain: the `users` row and its aliases (through
// create_account), the row of the account's type table, the files those rows
// refer to (restored under new paths built from the new ids) and the
// account's conversations. Names that stand for ids (dial plan, location,
// trunks, paging audio files) are left as names for the domain import's
// resolving passes.
//
// Called by import_domain on the control side with ctrl_run_mutex held;
// keeps no state between calls.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "db/resultset.h"
#include "foundation/str.h"

// Imports one account from the raw content of a `users` element. files maps
// archive entry names to their bytes; the row id of every new `colines` row
// is added to colines. Nothing is written when account creation refuses the
// account (it logs why). With conversations given, the account's
// conversations are added there instead of being imported at once, so that
// a whole document can import them after all its accounts exist (a
// conversation names its peers by account name).
void import_account(int32_t domain_id, const str& element, const std::map<str, str>& files,
                    resultset& colines, std::vector<str>* conversations = nullptr);

// Imports one conversation (the raw content of a `chat` element) with its
// messages; account names of the domain become account ids.
void import_conversation(int32_t domain_id, const str& content);

// Clears row, then walks the child elements of content: a child named n1 to
// n5 (tested in that order) adds its raw content to the matching list, every
// other child sets row[name] to its decoded text (the later of two equal
// names wins).
void read_row_element_lists(const str& content, std::map<str, str>& row, const str& n1,
                            std::vector<str>& l1, const str& n2, std::vector<str>& l2,
                            const str& n3, std::vector<str>& l3, const str& n4,
                            std::vector<str>& l4, const str& n5, std::vector<str>& l5);
