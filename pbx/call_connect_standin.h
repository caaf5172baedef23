// Test seam of the connect stand-in: null in the program.
#pragma once

#include <cstdint>

extern void (*call_connect_observer)(const char* op, int32_t cobj, int32_t a, int32_t b);
