// The hooks through which code of the lower layers reaches the program and
// the server half at run time: the restart after a configuration restore
// and the SIP packet logging's per-domain settings.
//
// install_server_hooks sets every one of them; the start-up sequence calls it
// on the main thread before any thread starts, and tests that exercise a
// hooked path call it themselves.
#pragma once

void install_server_hooks();
