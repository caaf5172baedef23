#include "pbx/number_plan.h"

#include <cstring>

namespace {

// Called on every outgoing trunk call: the plan is told apart by its name
// once, and the result is a substring of the number where it can be, so
// that only the plans that add an access prefix build new text.
enum class plan_kind { nanpa, nanpa2, aus, jpn, no0, row, row2, row3, plus, noplus };

plan_kind kind_of(const str& plan, const str& country_code) {
  static const struct {
    const char* name;
    plan_kind kind;
  } names[] = {
      {"nanpa", plan_kind::nanpa}, {"nanpa2", plan_kind::nanpa2}, {"aus", plan_kind::aus},
      {"jpn", plan_kind::jpn},     {"no0", plan_kind::no0},       {"row", plan_kind::row},
      {"row2", plan_kind::row2},   {"row3", plan_kind::row3},     {"plus", plan_kind::plus},
      {"noplus", plan_kind::noplus}, {"norewrite", plan_kind::plus},
  };
  if (!plan.empty())
    for (const auto& n : names)
      if (plan.equals_cstring(n.name)) return n.kind;
  if (country_code.equals_cstring("1")) return plan_kind::nanpa;
  if (country_code.equals_cstring("61")) return plan_kind::aus;
  if (country_code.equals_cstring("81")) return plan_kind::jpn;
  return plan_kind::row3;
}

// Does s, from position at, begin with the bytes of prefix (non-empty)?
bool begins(const str& s, int32_t at, const char* prefix, int32_t len) {
  return len > 0 && s.length() - at >= len && std::memcmp(s.data() + at, prefix, static_cast<size_t>(len)) == 0;
}

bool begins(const str& s, int32_t at, const str& prefix) {
  return begins(s, at, prefix.data(), prefix.length());
}

str prefixed(const char* prefix, const str& rest) { return str(prefix) + rest; }

}  // namespace

str format_number_for_plan(const str& number, const str& plan, const str& country_code, const str& area_code) {
  if (number.at(0) != '+') return number;
  const plan_kind kind = kind_of(plan, country_code);
  switch (kind) {
    case plan_kind::plus:
      return number;
    case plan_kind::noplus:
    case plan_kind::row2:
      break;
    case plan_kind::nanpa:
      return begins(number, 0, "+1", 2) ? number.substr_from(2) : prefixed("011", number.substr_from(1));
    case plan_kind::nanpa2:
      return begins(number, 0, "+1", 2) ? number.substr_from(1) : prefixed("011", number.substr_from(1));
    case plan_kind::aus:
      return begins(number, 0, "+61", 3) ? prefixed("0", number.substr_from(3))
                                         : prefixed("0011", number.substr_from(1));
    case plan_kind::jpn:
      return begins(number, 0, "+81", 3) ? prefixed("0", number.substr_from(3))
                                         : prefixed("010", number.substr_from(1));
    case plan_kind::no0:
    case plan_kind::row:
    case plan_kind::row3: {
      const int32_t cc = country_code.length();
      if (!begins(number, 1, country_code)) return prefixed("00", number.substr_from(1));
      if (kind == plan_kind::no0) return number.substr_from(1 + cc);
      if (kind == plan_kind::row && begins(number, 1 + cc, area_code))
        return number.substr_from(1 + cc + area_code.length());
      return prefixed("0", number.substr_from(1 + cc));
    }
  }
  const str digits = number.substr_from(1);
  return kind == plan_kind::row2 ? prefixed("00", digits) : digits;
}
