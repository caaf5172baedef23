#include "pbx/acd_upgrade_standin.h"

void (*acd_settings_upgrade_observer)(int32_t domain, int32_t acd_account) = nullptr;

void upgrade_acd_settings(int32_t domain, int32_t acd_account) {
  if (acd_settings_upgrade_observer) acd_settings_upgrade_observer(domain, acd_account);
}
