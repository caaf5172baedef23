// The scheduled stop that the keep-alive timer checks on every run: a
// shut-down, a reboot or the restart after a software update, carried out
// once no call leg exists.
//
// Callback thread, ctrl_run_mutex held.
#pragma once

// Set by the software update once a new version is in place.
extern bool software_update_succeeded;

// Acts on the settings reboot_event and reboot_action (see the table in the
// keep-alive timer). May end the process; otherwise returns.
void check_reboot();
