// System maintenance as start-up needs it: the failover file, the time-zone
// table, the saved statistics, the performance probe and the periodic
// maintenance timers (quarter-hour job and ACME renewals).
//
// Stand-in until system maintenance exists: nothing is read and no timer is
// armed. Loading runs on the main thread before the threads start; the
// timers are armed by the control thread with ctrl_run_mutex held.
#pragma once

// Reads server_dir + "tellmar-failover.xml" and arms or clears the failover
// check.
void load_failover();
void load_timezones();
void load_stats();  // "stats.json"
void start_performance_probe();
void start_system_timers();
