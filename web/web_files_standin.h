// The web content as start-up needs it: the five web directories that the
// command line sets, the dictionary of built-in web files, the lookup of a
// named web file and the translations.
//
// Stand-in until the web interface exists: the directories are kept as the
// command line gives them; the dictionary loader only checks the file's
// magic; there are no stored copies and no built-in files yet, so a web
// file is never found; the translations are not loaded. Start-up calls all
// of it before the threads start; later callers are control-side code with
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Directory prefixes relative to the working directory, each ending in "/"
// or "\" or empty.
extern str admin_dir;  // "pbxwebai/"
extern str user_dir;   // "pbxaui/"
extern str pnp_dir;    // "pnp/"
extern str js_dir;     // "js/"
extern str email_dir;  // "email/"

// A non-empty value without a trailing "/" or "\" gets "\" when it holds a
// backslash anywhere, "/" otherwise.
void set_admin_dir(const str& value);
void set_user_dir(const str& value);
void set_pnp_dir(const str& value);
void set_js_dir(const str& value);
void set_email_dir(const str& value);

// Reads "tellmar.dat" from the working directory; show prints every entry
// to standard output.
void load_dictionary(bool show);

// The content of the named web file in force for the account or domain (0
// for none), with its modification time as an HTTP date in timestamp; empty
// content and timestamp when there is none. The caller holds ctrl_run_mutex.
str load_web_file(const str& name, str& timestamp, int domain, int user);

// Loads the translations of "dict.json".
void load_dict_json();
