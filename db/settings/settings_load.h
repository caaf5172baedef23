// Loading the system settings from the settings file at every database load:
// defaults first, then the file's values, secret ones decrypted once the
// whole file (and with it setting random) has been read; then the audio
// languages are rescanned and the replication flag is set.
//
// A first start in an empty working directory proves that the directory can
// be written, makes the installation's key material and a random
// administrator password, and writes the settings file. A directory that
// holds the directory of any table (even an empty one) but no settings file
// is refused and left as it is: new key material would make the encrypted
// cells of those tables unreadable.
//
// Runs on the main thread before any other thread exists, or on the control
// side with ctrl_run_mutex held. The retired values below belong to the load
// and are read by the start-up upgrade in the same database load.
#pragma once

#include "foundation/str.h"

// Fills the settings from the settings file; ends the process with status 1
// (after a line on standard error) when the working directory cannot be
// written or the settings file of an existing installation is missing.
void load_registry();

enum class registry_load_result {
  loaded,              // the file was read, or a first start wrote it
  file_system_failed,  // "FATAL: File system access failed"
  settings_missing,    // "FATAL: Cannot read initialization file"
};

// The load without the exit, for callers that handle a refusal themselves.
registry_load_result try_load_registry();

// Stores the values of a settings file's text over the current ones and
// decrypts the elements marked encrypted; false (nothing stored) when the
// root element is not pbx-config. Names outside the catalogue are skipped,
// the retired ones kept below.
bool load_settings_text(const str& text);

// Settings that moved into the domains table: values found in the file by
// the last load (empty when the file did not name them). The migration flag
// is set when record_start or record_end was named.
extern str retired_record_start;
extern str retired_record_end;
extern str retired_mailbox_call;
extern bool retired_recording_migration;

// The file holding the administrator password made at a first start.
extern const char admin_password_file[];
