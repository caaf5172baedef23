// Loading a domain backup archive ("domain.tar": "domain.xml" plus numbered
// file entries, as export_domain writes it) into a domain that already
// exists. Every record of the document becomes a new row bound to the target
// domain; names that the export put in place of ids are turned back into the
// ids of the records carrying those names in the target domain.
//
// The archive and its document are checked whole before the first row is
// written: a damaged archive or a document without a "domain" root changes
// nothing. Files are restored only under new paths built from new ids.
//
// Runs on the control side within the request that asked for it, with
// ctrl_run_mutex held; keeps no state between calls.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

// Imports the archive into the domain. False, with one log line, when the
// archive or its document was refused and nothing was written.
bool import_domain(int32_t domain_id, const str& archive);

// import_row_file (restores the archive entry that row[column] names to
// new_path) for every file column of the imports, plus: a value naming no
// archive entry is logged, and a value left behind that is neither an entry
// number nor a plain "$s/" prompt name is removed, so no cell keeps a path
// chosen by the document.
bool restore_row_file(const str& column, std::map<str, str>& row, const std::map<str, str>& files,
                      const str& new_path);

// The row's cell, empty when the map has none.
str row_value(const std::map<str, str>& row, const str& column);

// Whether the text is a non-empty run of decimal digits, the form of an
// archive entry number (and of an id after "@" in a cell).
bool is_entry_number(const str& text);
