// The configuration backup ("pbx.tar": the settings file, every stored table
// directory and the recordings, as one tar archive) and its restore from an
// uploaded archive, which ends with the in-process restart.
//
// The web request handlers call these for a logged-in system administrator;
// they check the role, this file does not. Everything runs on the control
// thread with ctrl_run_mutex held, inside one web request; nothing here
// keeps state between calls. The backup's chunks share the buffers of the
// files read, and the restore reads the upload in place.
#pragma once

#include <vector>

#include "foundation/str.h"

// The directories a backup holds, in archive order: the stored tables (the
// traditional list first, then the other tables the catalogue stores), and
// "recordings".
void backup_directories(std::vector<str>& out);

// Builds the backup into out (the response body). False, with out empty and
// a log line, when the settings file cannot be read, a file's name cannot be
// stored in the archive, or the archive does not fit the setting max_tar: an
// incomplete backup is never handed out.
bool backup_configuration(std::vector<str>& out);

enum class restore_result {
  restored,      // every entry written, settings loaded, system restarted
  no_archive,    // empty upload: nothing changed
  bad_archive,   // unreadable entry, unsafe name, or no "pbx.xml": nothing changed
  write_failed,  // an entry could not be staged (nothing changed) or moved
                 // into place (the restore went on and restarted)
};

// Restores the configuration from an uploaded archive. user_name is the
// administrator who posted it, for the system log. The archive is checked
// whole and staged on disk before anything is removed; then only the
// directories the archive carries are emptied and its files put in place,
// the settings are loaded and the system restarts.
restore_result restore_configuration(const str& archive, const str& user_name);

// Removes every ".xml", ".wav" and "index.txt" file below the directory,
// recursively, except inside directories whose name begins with "audio_".
// Directories stay.
// The in-process restart that takes the restored files into use, run at the
// end of every restore that wrote files. Set at start-up by the program to
// its restart; null (the default) leaves the process on the settings just
// read, and the tables follow at the next start.
extern void (*restart_after_restore)();

void remove_configuration_files(const str& directory);

// Removes everything below the directory; the directory itself stays. A link
// inside it is removed as a link: what it points to is never touched.
void empty_directory(const str& directory);
