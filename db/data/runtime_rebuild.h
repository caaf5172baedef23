// The rebuild of in-memory state that derives from the tables, run as the
// last data step of every database load: registration expiries move onto
// the monotonic clock (or the registration goes), the registration index and
// the volatile cells of extensions and trunks are emptied, and the e-mail
// index, do-not-disturb timers, pickup groups, access list and SMS number
// index are built again from their tables.
//
// Keeps no state of its own; what it builds belongs to the modules it calls.
// Runs inside load_database and shares its thread and lock (the main thread
// before the others start, or control-side code holding ctrl_run_mutex).
#pragma once

#include <cstdint>

// The whole rebuild.
void rebuild_runtime_state();

// Registrations only: each stored wall-clock expiry becomes a monotonic one
// relative to now_wall_ms / now_mono_ns; expired ones are deleted.
void rebuild_registration_expiry(uint64_t now_wall_ms, uint64_t now_mono_ns);
