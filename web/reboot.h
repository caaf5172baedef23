// The reboot of the machine that the web interface's reboot action and the
// scheduled stop ask for.
//
// Control side, ctrl_run_mutex held.
#pragma once

// Writes {"reason":"reboot"} to reboot.txt, flushes the file systems, waits
// 10 seconds and reboots the machine; logs "Reboot failed" and returns when
// the system refuses.
void reboot_system();
