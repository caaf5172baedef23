#include "pbx/number_lookups.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/emergency_calls.h"
#include "pbx/global_number_plan.h"
#include "web/phone_number_standin.h"

namespace {

// Calls visit(word) for each blank-separated word (runs of blanks count as
// one separator) until it returns true; true when one did.
template <typename Visit>
bool any_word(const str& text, Visit visit) {
  int32_t i = 0;
  const int32_t n = text.length();
  while (i < n) {
    while (i < n && text.at(i) == ' ') ++i;
    const int32_t start = i;
    while (i < n && text.at(i) != ' ') ++i;
    if (i > start && visit(text.substr(start, i - start))) return true;
  }
  return false;
}

}  // namespace

str trunk_global_number(int32_t trunk, const str& number) {
  const str plan = trunks.get(trunk, col_trunks_glob);
  const int32_t domain = trunks.get(trunk, col_trunks_domain).to_int();
  str country_code = trunks.get(trunk, col_trunks_country_code);
  str area_code = trunks.get(trunk, col_trunks_area_code);
  if (country_code.empty() && area_code.empty()) {
    country_code = domains.get(domain, col_domains_country_code);
    area_code = domains.get(domain, col_domains_area_code);
  }
  return global_number_for_plan(domain, number, plan, country_code, area_code);
}

bool is_emergency_number(int32_t domain, const str& number) {
  int32_t position = 0;
  return find_emergency_number(domain, clean_phone_number(domain, number), position);
}

str caller_language(int32_t domain, const str& number) {
  if (number.length() > 0 && number.at(0) == '+') {
    const str digits = number.substr_from(1);
    str found;
    any_word(domains.get(domain, col_domains_lang_patterns), [&](const str& word) {
      const int32_t colon = word.find_char(':');
      if (colon <= 0) return false;
      const str prefix = word.left(colon);
      str language = word.substr_from(colon + 1);
      const int32_t second = language.find_char(':');
      if (second >= 0) language = language.left(second);
      if (language.empty() || digits.left(prefix.length()) != prefix) return false;
      found = language.to_lower();
      return true;
    });
    if (!found.empty()) return found;
  }
  return domains.get(domain, col_domains_lang_audio);
}
