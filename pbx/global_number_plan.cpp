#include "pbx/global_number_plan.h"

#include "pbx/dial_checks.h"
#include "provisioning/phone_display_standin.h"

namespace {

str plus(const str& rest) { return str("+") + rest; }

bool is_plan(const str& plan, const char* name) { return plan.equals_cstring(name); }

// The digits of the number with its separators dropped; false when another
// character appears.
bool collect_digits(const str& number, str& digits) {
  for (int32_t i = 0; i < number.length(); ++i) {
    const unsigned char c = number.at(i);
    if (c >= '0' && c <= '9') digits.append_char(static_cast<char>(c));
    else if (c != '.' && c != '-' && c != ' ' && c != '(' && c != ')') return false;
  }
  return true;
}

// The plan's result, or the empty text when none of its rules applies.
// `domain` < 0: no domain to ask for its codes.
str convert(int32_t domain, const str& digits, const str& plan, const str& cc, const str& ac) {
  if (is_plan(plan, "nanpa") || is_plan(plan, "nanpa2")) {
    if (begins_with(digits, str("011"))) return plus(digits.substr_from(3));
    if (digits.length() == 10 || digits.length() == 11) return str("+1") + digits.right(10);
    if (digits.length() == 7 && ac.length() == 3) return str("+1") + ac + digits;
    return str();
  }
  if (is_plan(plan, "aus")) {
    if (begins_with(digits, str("0011"))) return plus(digits.substr_from(4));
    if (begins_with(digits, str("0"))) return str("+61") + digits.substr_from(1);
    return str();
  }
  if (is_plan(plan, "row") || is_plan(plan, "row2")) {
    if (begins_with(digits, str("00"))) return plus(digits.substr_from(2));
    if (cc.empty()) return str();
    if (begins_with(digits, str("0"))) return plus(cc + digits.substr_from(1));
    if (ac.equals_cstring("-")) return plus(cc + digits);
    if (!ac.empty()) return plus(cc + ac + digits);
    return str();
  }
  if (is_plan(plan, "noplus")) {
    if (begins_with(digits, str("0011"))) return plus(digits.substr_from(4));
    if (begins_with(digits, str("011"))) return plus(digits.substr_from(3));
    if (begins_with(digits, str("00"))) return plus(digits.substr_from(2));
    if (begins_with(digits, str("0")) && !cc.empty()) return plus(cc + digits.substr_from(1));
    return plus(digits);
  }
  if (is_plan(plan, "no0")) {
    if (begins_with(digits, str("00"))) return plus(digits.substr_from(2));
    return plus(cc + digits);
  }
  if (!cc.empty()) return to_global_number(cc, ac, digits);
  if (domain < 0) return str();
  return domain_global_number(domain, digits);
}

str global_number(int32_t domain, const str& number, const str& plan, const str& cc, const str& ac) {
  if (number.empty() || number.at(0) == '+') return number;
  str digits;
  if (!collect_digits(number, digits) || digits.length() < 6) return number;
  str result = convert(domain, digits, plan, cc, ac);
  return result.empty() ? number : result;
}

}  // namespace

str global_number_for_plan(int32_t domain, const str& number, const str& plan, const str& country_code,
                           const str& area_code) {
  return global_number(domain < 0 ? 0 : domain, number, plan, country_code, area_code);
}

str global_number_for_trunk_plan(const str& number, const str& plan, const str& country_code,
                                 const str& area_code) {
  return global_number(-1, number, plan, country_code, area_code);
}
