// Wiring of the hooks through which the lower layers (foundation, crypto,
// bus, the table database, and the control half where it must reach the
// program or the server half) reach the code above them at run time: each
// hook gets the function of the layer that owns the job.
//
// install_hooks runs once, first thing in the process start, on the initial
// thread before any other thread exists. Test programs that need the real
// behaviour of a hook call it in their fixtures; calling it again changes
// nothing.
#pragma once

void install_hooks();
