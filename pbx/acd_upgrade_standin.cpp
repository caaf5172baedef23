#include "pbx/acd_upgrade_standin.h"

std::map<int32_t, int> acd_settings_upgrades;

void upgrade_acd_settings(int32_t domain, int32_t acd_account) {
  (void)domain;
  ++acd_settings_upgrades[acd_account];
}
