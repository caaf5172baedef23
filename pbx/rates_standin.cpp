#include "pbx/rates_standin.h"

#include "db/schema/tables.h"
#include "pbx/trunks/trunk_rates.h"

std::map<int32_t, str> rate_texts;

void load_rates() {
  rate_texts.clear();
  for (int32_t id = billcfg.first(); id != 0; id = billcfg.next(id)) rate_texts[id] = billcfg.get(id, col_billcfg_rates);
}

int32_t check_call_rate(int32_t domain, int32_t account, int32_t trunk, bool outbound, const str& number,
                        const str& global_number, decimal& connect, int32_t& seconds, decimal& price, str& rate_name) {
  dial_result result;
  check_rate_and_credit(result, domain, account, trunk, outbound, global_number, number, connect, seconds, price,
                        rate_name);
  return result.code;
}

bool (*rate_lookup_hook)(int32_t domain, const str& number, decimal& connect, int32_t& seconds, decimal& price,
                         str& rate_name) = nullptr;

bool rate_lookup(int32_t domain, bool, const str& number, decimal& connect, int32_t& seconds, decimal& price,
                 str& rate_name) {
  return rate_lookup_hook && rate_lookup_hook(domain, number, connect, seconds, price, rate_name);
}
