#include "provisioning/feature_code_lamps_standin.h"

void (*feature_code_state_observer)(int32_t account, const str& code, int32_t registration) = nullptr;

void notify_feature_code_state(int32_t account, const str& code, int32_t registration) {
  if (feature_code_state_observer) feature_code_state_observer(account, code, registration);
}
