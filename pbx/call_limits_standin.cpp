// Until call limits exist: every call fits.
#include "pbx/call_limits.h"

bool check_call_limits(int32_t, int32_t, bool) { return true; }
