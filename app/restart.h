// The in-process restart after a configuration restore: every call is
// dropped, the failover settings and the database are loaded again, the
// ports whose settings may have changed are reopened, and the restart is
// announced. The threads, scripts, certificates and timers stay as they are.
//
// Called by the configuration restore on the control thread with
// ctrl_run_mutex held.
#pragma once

void system_restart();
