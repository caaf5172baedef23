// Export of one domain as a domain backup: a tar archive holding the document
// "domain.xml" (the domain's settings and the rows of every table that
// belongs to it, with ids of other records replaced by their names) and one
// numbered entry ("1", "2", ...) per file the rows refer to. The same
// document is what the domain import reads.
//
// Every call builds its document, row maps and file map locally and drops
// them before it returns; the caller owns the archive chunks handed out. It
// reads the global tables directly and changes nothing in them, so it runs on
// the control side with ctrl_run_mutex held (inside the web or REST request
// that asks for the download).
//
// Document points the account import relies on: an account's alias rows,
// `display` included, are its `primary-name` and `alias-name` children; its
// conversations (`chat` elements) are written inside its `body`, after the
// type row's columns, and only an account without a `body` (a type the
// export has no rule for) keeps them directly in `users`.
//
// Files are read into an export only from the system's media directories
// below the working directory, "recordings/" and "audio_upload/": a cell
// naming an absolute path, a ".." step or any other place is refused with a
// log line and handled like a missing file.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/str.h"

// Entry name of the document in every domain backup ("domain.xml").
extern const str domain_xml_file;

// Builds the backup of the domain whose row id in `domains` is domain_id and
// hands the finished archive out as its chunks (concatenated they form the
// tar file). Never fails: missing rows give empty elements.
void export_domain(int32_t domain_id, std::vector<str>& archive);

// Appends the row as one element: <name>, then <column>escaped value</column>
// for every entry with a non-empty value in map order, then </name>. With an
// empty name only the children are written.
void write_row_element(str& out, const std::map<str, str>& row, const str& name);

// Turns the file reference of one column into a numbered file: an empty path
// removes the column; a "$s/" path stays as it is; otherwise the file is read
// and, when it is a media file and not empty, stored in files under the
// decimal text of counter, the column set to that text and counter raised;
// an empty, missing or refused file removes the column.
void export_row_file(const str& path, const str& column, std::map<str, str>& row,
                     std::map<str, str>& files, int32_t& counter);

// Replaces the account id in row[column] by the account's name, or removes
// the column when no such account exists.
void export_row_account(std::map<str, str>& row, const str& column);

// Whether a path that a cell names may be read into an export: relative,
// without "." or ".." steps, without backslashes or NUL bytes, and below one
// of the media directories.
bool is_exportable_media_path(const str& path);
