#include "pbx/global_number_plan_standin.h"

void (*global_number_for_plan_observer)(int32_t domain, const str& number, const str& plan, const str& country_code,
                                        const str& area_code) = nullptr;

str global_number_for_plan(int32_t domain, const str& number, const str& plan, const str& country_code,
                           const str& area_code) {
  if (global_number_for_plan_observer) global_number_for_plan_observer(domain, number, plan, country_code, area_code);
  return number;
}
