#include "pbx/rates_standin.h"

#include "db/schema/tables.h"

std::map<int32_t, str> rate_texts;

void load_rates() {
  rate_texts.clear();
  for (int32_t id = billcfg.first(); id != 0; id = billcfg.next(id)) rate_texts[id] = billcfg.get(id, col_billcfg_rates);
}

int32_t check_call_rate(int32_t, int32_t, int32_t, bool, const str&, const str&, decimal&, int32_t&, decimal&, str&) {
  return 2;
}
