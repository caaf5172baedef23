// Row files of the table database and the encryption of their cells.
//
// Every row of a persisted table lives in its own file "<table>/<id>.xml", in
// one of two forms: an XML document with root element "row" and one child per
// non-empty cell, or the binary form, "TLVB" followed by cell records (u16
// big-endian header: bit 15 encrypted, bits 0-14 name length; the name; u32
// big-endian value length; the value). Cells of encrypted columns hold a
// fresh 16-byte IV and the text under AES-128 CFB-128 (base64 in XML); the
// key is built from setting `random` and the cell key mask setting, read
// through hooks (below).
//
// The in-memory tables (db/table.h) and the on-disk tables share these
// functions. A damaged file (cut short, or not a row document) is rejected
// as a whole with one log line; nothing is read from it.
//
// All of it runs on the control side with ctrl_run_mutex held: the cell
// cipher is one shared context, and the key reads the settings.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/str.h"

class table;

// One cell as a row file holds it: XML values entity-decoded, binary values
// raw. An encrypted value is its IV and ciphertext (base64 text in XML).
struct row_cell {
  str name;
  str value;
  bool encrypted = false;
};

enum row_form : int {
  row_form_none = 0,  // empty, or rejected
  row_form_xml = 1,
  row_form_binary = 2,
};

// "<directory>/<id>.xml".
str row_file_path(const str& directory, int32_t id);

// Appends the id of every row file of the directory (a positive decimal
// number followed by ".xml"), in directory order.
void list_row_files(const str& directory, std::vector<int32_t>& ids);

// Splits a row file's text into its cells, in file order. An empty text gives
// row_form_none silently; a damaged one row_form_none, no cells and one log
// line naming `path`.
row_form parse_row_cells(const str& text, const str& path, std::vector<row_cell>& cells);

// The cell's text as the table holds it: decrypted when the file marks it
// encrypted; the object id cell "_id" as its raw 12 bytes in both forms.
str row_cell_text(const row_cell& cell, row_form form);

// A row file's text: the object id first when there is one, then every
// column in name order; plain empty cells are left out, encrypted ones are
// always written. Columns beyond `encrypted` count as plain.
str build_row_file(bool binary, const str& object_id, const std::map<str, int32_t>& columns,
                   const std::vector<str>& cells, const std::vector<bool>& encrypted);

// Replaces the file as a whole (temporary file, fsync, rename; mode 0600).
// False, with a log line, when it could not be written.
bool write_row_file(const str& path, const str& text);

// IV (16 fresh random bytes) followed by the AES-128 CFB-128 ciphertext.
str encrypt_cell(const str& text);
// The text of an encrypted cell; data of 16 bytes or fewer gives empty.
str decrypt_cell(const str& data);
// The 16-byte cell key, derived anew on every call.
str cell_encryption_key();

// The two inputs of the cell key, read on every derivation: setting random
// (base64 of 16 bytes) and the cell key mask (32 hex digits). The settings
// own both and set these once at start-up; by default the key is fresh
// material made once per process. Control side.
extern str (*read_cell_key_random)();
extern str (*read_cell_key_mask)();

// Key of the object-id maps for a 12-byte object id: bytes 4-11, then 0-3.
str object_id_key(const str& object_id);

// Makes the 12-byte object id a saved row gets while replication is on. Set
// once at start-up by the owner of the replication ids; the default makes
// none (empty), and a row without id is saved without one. Control side.
extern str (*new_object_id)();

// Every cell of a row file's text (either form), encrypted cells decrypted;
// "_id" comes out as stored (XML: base64 text; binary: raw bytes).
std::map<str, str> parse_row_text(const str& text);

// One column of the row's file as the file holds it (decrypted when marked
// encrypted), also for columns the table no longer declares; empty when the
// file or the cell is missing.
str load_row_file(const table& t, int32_t id, const str& column);

// Reads the row's file into the table, creating the row, filling its cells
// and value-index entries and raising next_id above the id. A missing, empty
// or damaged file makes no row.
void read_row(table& t, int32_t id);
