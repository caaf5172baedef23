// The switch from single-threaded start-up to the running threads, and the
// check levels of the checked mutexes taken from the setting thread_level.
//
// Both run once, on the main thread, while the process is still single
// threaded: mutex check levels cannot change once other threads use them.
#pragma once

#include "foundation/str.h"

// Words "name=number" separated by blanks: "ctrl", "srv", "log", "str" and
// "ip" give the levels of ctrl_run_mutex, srv_run_mutex, log_mutex,
// str_pool_mutex and net_info_mutex; any mutex not named gets 0.
void set_thread_levels(const str& text);

// Names the two big mutexes, applies thread_level and clears
// single_threaded. The worker threads join here as start-up grows.
void start_threads();
