// The settings file "pbx.xml": every system setting in index order on one
// line after the declaration, secret ones encrypted with the table cell
// cipher. Written whole on each save, atomically (temporary file, sync,
// rename, mode 0600), so a failed save leaves the previous file.
//
// Its one object is the file name, set by the command line before the
// first load. Callers hold ctrl_run_mutex (control thread or
// callback thread), which also keeps the settings store stable while the
// document is built.
#pragma once

#include "foundation/str.h"

extern str settings_file;  // "pbx.xml" unless --config replaced it

// Writes the settings file whole. Returns true when the file was written or
// deliberately skipped (standby that has not taken over, or no key material
// yet because setting random is empty); false after a failed write, which
// is logged and leaves the previous file in place.
bool save_registry_file();

// The document a save writes, secret values freshly encrypted.
str settings_file_text();
