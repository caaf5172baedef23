// The control side's handler of each up kind, installed into the bus's
// dispatch table (bus/soap_dispatch.h) once at start-up by install_hooks.
#pragma once

void install_up_handlers();
