#include "system/call_max_standin.h"

void (*call_max_observer)(bool trunk, int32_t id) = nullptr;

void update_account_call_max(int32_t account) {
  if (call_max_observer) call_max_observer(false, account);
}

void update_trunk_call_max(int32_t trunk) {
  if (call_max_observer) call_max_observer(true, trunk);
}
