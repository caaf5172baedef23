// Readers of the parts of a domain backup document ("domain.xml"): a row
// element whose children are the columns of one row, a file reference that is
// restored from the archive under a new path, and an account name that is
// turned back into an account id of the target domain. The domain import and
// the account import share these; the caller decides which table a row map
// is written to.
//
// Nothing here keeps state. The row maps, lists and archive file maps belong
// to the caller. read_row_element and read_row_element_lists touch no table
// and may run on any thread; import_row_file writes files and
// import_row_account reads the account tables, so those two run on the
// control side with ctrl_run_mutex held (inside the import request).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/str.h"

// Clears row, then sets row[child name] to the decoded text of every child
// element of content, in document order; of two children with one name the
// later one wins. Text between the elements, comments and elements without a
// name are passed over.
void read_row_element(const str& content, std::map<str, str>& row);

// The same walk, except that a child named like one of the given names adds
// its raw content (entities not decoded) to that name's list, in document
// order, instead of entering the map. The names are tested in the order
// given, the first match wins. The lists are appended to, not cleared.
void read_row_element_lists(const str& content, std::map<str, str>& row, const str& name1,
                            std::vector<str>& list1);
void read_row_element_lists(const str& content, std::map<str, str>& row, const str& name1,
                            std::vector<str>& list1, const str& name2, std::vector<str>& list2,
                            const str& name3, std::vector<str>& list3);
// Any number of names: names[i] collects into *lists[i] (the account
// import's five-name form is built on this one).
void read_row_element_lists(const str& content, std::map<str, str>& row, const str* const* names,
                            std::vector<str>* const* lists, int count);

// Restores the archive entry that row[column] names to new_path: false, and
// nothing changed, when the value is empty, begins with "$s/", names no entry
// of files or an empty one; otherwise the entry's bytes are written to
// new_path (directories created), row[column] becomes new_path and the
// result is true. A failed write is logged by the file layer; the column is
// set all the same.
bool import_row_file(const str& column, std::map<str, str>& row,
                     const std::map<str, str>& files, const str& new_path);

// Looks row[column] up as an account name of the domain (disabled accounts
// are not found): an existing account puts its id as decimal text into the
// column, anything else removes the column.
void import_row_account(int32_t domain_id, std::map<str, str>& row, const str& column);
