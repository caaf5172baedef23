#include "pbx/trunk_calls_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

void (*trunk_call_threshold_observer)(int32_t domain_id, int32_t total, int32_t inbound, int32_t outbound) =
    nullptr;

void count_domain_trunk_calls(int32_t domain_id, int32_t& total, int32_t& inbound, int32_t& outbound) {
  total = inbound = outbound = 0;
  for (int32_t call : cobjs.select(col_cobjs_domain, str::str_int(domain_id)))
    for (int32_t leg : legs.select(col_legs_ref, str::str_int(call))) {
      if (legs.get(leg, col_legs_trunk).empty()) continue;
      ++total;
      if (legs.get(leg, col_legs_inbound).equals_cstring("true")) ++inbound;
      else ++outbound;
    }
}

void notify_trunk_call_threshold(int32_t domain_id, int32_t total, int32_t inbound, int32_t outbound) {
  if (trunk_call_threshold_observer) trunk_call_threshold_observer(domain_id, total, inbound, outbound);
}
