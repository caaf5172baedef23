#include "pbx/number_plan_standin.h"

str format_number_for_plan(const str& number, const str& plan, const str& country_code, const str&) {
  if (number.at(0) != '+') return number;
  if (plan.equals_cstring("plus") || plan.equals_cstring("norewrite")) return number;
  const str digits = number.substr_from(1);
  if (plan.equals_cstring("noplus")) return digits;
  const bool home = !country_code.empty() && digits.left(country_code.length()) == country_code;
  const str national = home ? digits.substr_from(country_code.length()) : str();
  const bool nanpa = plan.equals_cstring("nanpa") || plan.equals_cstring("nanpa2") ||
                     (!plan.equals_cstring("row") && !plan.equals_cstring("row2") && !plan.equals_cstring("row3") &&
                      !plan.equals_cstring("no0") && country_code.equals_cstring("1"));
  if (nanpa) return digits.left(1).equals_cstring("1") ? digits.substr_from(1) : str("011") + digits;
  if (!home) return str("00") + digits;
  return plan.equals_cstring("no0") ? national : str("0") + national;
}
