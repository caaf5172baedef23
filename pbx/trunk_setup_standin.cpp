#include "pbx/trunk_setup_standin.h"

#include "pbx/soap/trunks.h"

void setup_trunk(int32_t trunk_id) {
  trunk_setup trunk;
  if (read_trunk_setup(trunk_id, trunk)) post_setup_trunk(trunk);
}
