#include "pbx/account_list_standin.h"

#include <cstdlib>

#include "foundation/str_util.h"
#include "pbx/pattern_match.h"
#include "pbx/user_accessors.h"

namespace {

bool all_digits(const str& text) {
  if (text.empty()) return false;
  for (int32_t i = 0; i < text.length(); ++i)
    if (text.at(i) < '0' || text.at(i) > '9') return false;
  return true;
}

// "a-b" of two decimal numbers admits a decimal name n with a <= n <= b.
bool range_admits(const str& word, const str& name, bool& is_range) {
  const int dash = word.find(str("-"));
  is_range = false;
  if (dash <= 0) return false;
  const str low = word.left(dash);
  const str high = word.substr_from(dash + 1);
  if (!all_digits(low) || !all_digits(high)) return false;
  is_range = true;
  if (!all_digits(name) || name.length() > 18) return false;
  const int64_t n = std::strtoll(name.c_str(), nullptr, 10);
  return low.length() <= 18 && high.length() <= 18 &&
         std::strtoll(low.c_str(), nullptr, 10) <= n && n <= std::strtoll(high.c_str(), nullptr, 10);
}

}  // namespace

bool account_in_list(int32_t account, const str& list, bool empty_result) {
  if (list.empty()) return empty_result;
  if (list.equals_cstring("*")) return true;
  const str name = user_name(account);
  for (const str& word : split_to_vector(list, ' ')) {
    if (word.empty()) continue;
    if (word.equals_cstring("*")) return true;
    bool is_range = false;
    if (range_admits(word, name, is_range)) return true;
    if (is_range) continue;
    if (pattern_match(name, word)) return true;
  }
  return false;
}
