#include "provisioning/button_defaults_standin.h"

std::map<std::pair<int32_t, int32_t>, str> button_defaults;

void set_button_defaults(int32_t domain, int32_t template_row, const str& defaults) {
  if (defaults.empty())
    button_defaults.erase({domain, template_row});
  else
    button_defaults[{domain, template_row}] = defaults;
}
