// Failover state as the table database asks for it: whether this system is
// a standby watching a primary, and whether it has not taken over yet. Both
// true: a standby that has not taken over, which reads no table rows and
// writes no table files.
//
// Stand-in until system maintenance exists: this system is no standby
// (false / true). The test hook changes the answers. Control side only.
#pragma once

// True when a failover check interval of at least one second is configured.
bool failover_enabled();
// True unless this system has taken over from the primary.
bool failover_inactive();

// Test hook: the answers of the two functions above.
void set_failover_state(bool enabled, bool inactive);
