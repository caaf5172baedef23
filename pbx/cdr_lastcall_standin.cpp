#include "pbx/cdr_lastcall_standin.h"

void (*lastcall_touch_observer)(int32_t account) = nullptr;

void touch_lastcall(int32_t account) {
  if (lastcall_touch_observer) lastcall_touch_observer(account);
}
