#include "pbx/max_call_duration_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"

int32_t get_max_call_duration(int32_t domain_id) {
  int32_t seconds = domain_id > 0 ? domains.get(domain_id, col_domains_max_call_duration).to_int() : 0;
  return seconds > 0 ? seconds : ctrl_read_registry(reg_max_call_duration).to_int();
}
