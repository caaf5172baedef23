#include "pbx/call_expiry_standin.h"

void (*expired_calls_check_observer)() = nullptr;

void check_expired_calls() {
  if (expired_calls_check_observer) expired_calls_check_observer();
}
