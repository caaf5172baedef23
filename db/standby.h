// Whether this system is a standby that has not taken over from its
// primary: it then reads no table rows and writes no table or settings files,
// which mirror the primary's.
//
// The failover owner sets the hook once at start-up; by default the system is
// no standby. Asked on the control side (ctrl_run_mutex held, or at start-up).
#pragma once

extern bool (*is_passive_standby)();
