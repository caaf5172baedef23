// What the server half's stand-ins were asked to do, for the tests.
//
// Every stand-in of a server-side operation that is not built yet (up
// builders, the send path, the registrar, the trunks, the call legs) reports
// its name and arguments here. The hook is null in the program, so the
// stand-ins record nothing there; a test installs an observer. Server side,
// srv_run_mutex held (or the test's own thread).
#pragma once

#include <vector>

#include "foundation/str.h"

extern void (*standin_observer)(const char* name, const std::vector<str>& arguments);

// Reports one call when an observer is installed.
void standin_report(const char* name, const std::vector<str>& arguments);
