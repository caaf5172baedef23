#include "pbx/dialog_notify_standin.h"

void (*dialog_notify_observer)(int32_t account, int32_t registration) = nullptr;

void notify_dialog_state(int32_t account, int32_t registration) {
  if (dialog_notify_observer) dialog_notify_observer(account, registration);
}
