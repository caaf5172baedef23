// The switch from single-threaded start-up to the running threads, and the
// check levels of the checked mutexes taken from the setting thread_level.
//
// Both run on the main thread while the process is still single threaded:
// check levels cannot change once other threads use the mutexes, so a later
// write of thread_level takes effect at the next start.
#pragma once

#include "foundation/str.h"

// Words "name=number" separated by blanks: "ctrl", "srv", "log", "str" and
// "ip" give the levels of ctrl_run_mutex, srv_run_mutex, log_mutex,
// str_pool_mutex and net_info_mutex; any mutex not named gets 0. Does
// nothing once the threads run.
void set_thread_levels(const str& text);
void apply_thread_levels(const str& text);  // the same

// Starts one thread running entry; false when the system refuses. The
// platform's thread creation by default; tests put a recorder in its place.
using thread_entry = void* (*)(void*);
extern bool (*create_thread)(thread_entry entry);

// Names the two big mutexes, applies thread_level, clears single_threaded
// and starts the media, SIP DNS, SIP timer, callback, logging and file-writer
// threads in that order. A thread that cannot be started ends the process
// with status 1 and a line on stderr: the system cannot work without it.
void start_threads();
