#include "pbx/cdr_lastcall_standin.h"

std::map<int32_t, int> lastcall_touches;

void touch_lastcall(int32_t account) { ++lastcall_touches[account]; }
