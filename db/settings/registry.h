// System settings: 423 numbered text values (index 0-422), each with a fixed
// name and a default, read by index and written with the side effects that
// apply a new value to the running system. Every write is posted down the
// bus so the server side's own copy follows; a write can also save the
// settings file.
//
// The store belongs to the control side: ctrl_write_registry and
// ctrl_write_setting need ctrl_run_mutex, ctrl_read_registry must not be
// called under srv_run_mutex. read_registry_unchecked (alias
// registry_value) is for the logging thread (log_keep): a str copy is taken
// under the string lock, so it sees either the old or the new value. The
// names never change after start, so find_registry_index and
// get_registry_name take no lock and serve both halves of the process.
#pragma once

#include <map>
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/str.h"

// The value of a setting for control-side code. Index 179 (codec_preference)
// is returned normalised to payload numbers and the words ilbc and opus.
// Empty outside 0-422.
str ctrl_read_registry(int index);
// The stored value without the ownership check and without normalising
// index 179; empty outside 0-422.
str read_registry_unchecked(int index);
inline str registry_value(int index) { return read_registry_unchecked(index); }

// Stores a value and, when it differs from the stored one (always for
// log_duration), applies the side effect of the index; saves the settings
// file when asked; posts the setting down the bus in every case. Outside
// 0-422 nothing happens.
void ctrl_write_registry(int index, const str& value, bool save);
// Stores and posts only: no comparison, no side effect, no save.
void ctrl_write_setting(int index, const str& value);
// Stores only: for the settings load, which fills the store from the file.
void set_registry_value(int index, const str& value);

// The index of the setting of that name, ASCII case ignored, nothing else
// normalised; registry_no_index (423) when there is none.
int find_registry_index(const str& name);
// The setting's name; empty outside 0-422.
str get_registry_name(int index);
// The setting's default as the catalogue gives it; empty outside 0-422.
str get_registry_default(int index);
// Secret settings are stored encrypted in the settings file and withheld
// from listings; false outside 0-422.
bool is_secret_setting(int index);

// First step of every settings load: writes every default (the settings the
// initialisation keeps are left alone) and every name.
void init_registry();

// Posts all settings in index order, then "finished" = "true", then the log
// level of every domain. Start-up, before the server threads run.
void post_all_settings();
// One entry per setting, name to current value.
void export_settings(std::map<str, str>& out);

// The log category that settings 11-33 set, or -1 for any other index.
int registry_log_category(int index);

// Side effects of setting writes that belong to the layers above, as hooks
// their owners set once at start-up; each does nothing by default. They run
// inside ctrl_write_registry, on the control side.
//
// Certificate requests for host names (sys_adr, acme_url) and the dropping
// of the certificates of a name that is no longer used.
extern void (*request_certificates)(const std::vector<str>& names);
extern void (*drop_certificates)(const std::vector<str>& names);
// The check levels of the big mutexes (thread_level), taken while the
// process is still single threaded.
extern void (*apply_thread_level_setting)(const str& text);
// Starts the tunnel client anew for the setting tunnel_server.
extern void (*restart_tunnel_client)();

// Not one of the numbered settings: 32 hex digits (16 bytes) combined with
// setting random into the key of encrypted table cells and secret settings
// (db/row_file.h reads both through its cell key hooks). Changing it makes
// every stored encrypted value unreadable.
extern const char cell_key_mask_default[];
str ctrl_read_cell_key_mask();
void ctrl_write_cell_key_mask(const str& hex_digits);
