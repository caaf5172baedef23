#include "pbx/dial_plan_rules.h"

#include <set>

#include "pbx/area_codes.h"
#include "pbx/routing_log.h"

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_letter(char c) { return c >= 'a' && c <= 'z'; }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// One alternative of a pattern: a trimmed piece of the pattern text, read
// lower-cased character by character (nothing is copied).
struct piece {
  const char* p;
  int32_t n;
  char at(int32_t i) const { return lower(p[i]); }
};

// The area named by the letters of a class, or null when there is none by
// that name. The table holds names in lower case.
const std::set<str>* find_area(const piece& alt, int32_t from, int32_t to) {
  str name;
  for (int32_t k = from; k < to; ++k)
    if (is_letter(alt.at(k))) name.append_char(alt.at(k));
  if (name.empty()) return nullptr;
  auto it = areacodes.find(name);
  return it == areacodes.end() ? nullptr : &it->second;
}

// Whether the alternative is made only of simple-pattern elements. A class
// that names an area must name one the table has.
bool valid_piece(const piece& alt) {
  for (int32_t k = 0; k < alt.n; ++k) {
    const char c = alt.at(k);
    if (c == 'x' || is_digit(c)) continue;
    if (c == '+' && k == 0) continue;
    if (c == '*' && k == alt.n - 1) continue;
    if (c != '[') return false;
    const int32_t open = k++;
    bool named = false;
    for (;; ++k) {
      if (k >= alt.n) return false;
      const char d = alt.at(k);
      if (d == ']') break;
      if (is_digit(d) && k + 2 < alt.n && alt.at(k + 1) == '-' && is_digit(alt.at(k + 2))) k += 2;
      else if (is_letter(d)) named = true;
      else if (!is_digit(d)) return false;
    }
    if (named && find_area(alt, open + 1, k) == nullptr) return false;
  }
  return true;
}

// Splits the pattern at "|" and hands each trimmed, non-empty piece to f;
// stops and returns false as soon as f does.
template <typename F>
bool for_each_piece(const str& pattern, F f) {
  const char* p = pattern.data();
  const int32_t n = pattern.length();
  int32_t start = 0;
  for (int32_t k = 0; k <= n; ++k) {
    if (k < n && p[k] != '|') continue;
    int32_t a = start, b = k;
    while (a < b && is_blank(p[a])) ++a;
    while (b > a && is_blank(p[b - 1])) --b;
    start = k + 1;
    if (b > a && !f(piece{p + a, b - a})) return false;
  }
  return true;
}

// Bounds the trials of area codes, the only elements with more than one
// way to match: an adversarial table cannot make a dialled number costly.
constexpr int32_t area_trial_limit = 10000;

struct matcher {
  piece alt;
  const char* number;
  int32_t length;
  int32_t trials = 0;

  // Matches the alternative from element i against the number from
  // position at; remainder receives the position where "*" began, or -1.
  bool run(int32_t i, int32_t at, int32_t& star) {
    while (i < alt.n && at < length) {
      const char c = alt.at(i);
      if (c == 'x') {
        ++at, ++i;
      } else if (c == '*') {
        star = at;
        at = length;
        ++i;
      } else if (c == '[') {
        int32_t close = i + 1;
        while (alt.at(close) != ']') ++close;
        if (const std::set<str>* area = find_area(alt, i + 1, close)) return try_area(*area, close + 1, at, star);
        if (!class_has(i + 1, close, number[at])) return false;
        ++at;
        i = close + 1;
      } else {
        if (number[at] != c) return false;
        ++at, ++i;
      }
    }
    return i == alt.n && at == length;
  }

  bool class_has(int32_t from, int32_t to, char c) const {
    for (int32_t k = from; k < to; ++k) {
      const char d = alt.at(k);
      if (k + 2 < to && alt.at(k + 1) == '-') {
        if (c >= d && c <= alt.at(k + 2)) return true;
        k += 2;
      } else if (d == c) {
        return true;
      }
    }
    return false;
  }

  // Each code of the area that begins the rest of the number is tried, the
  // longest first, with the rest of the alternative after it.
  bool try_area(const std::set<str>& codes, int32_t next, int32_t at, int32_t& star) {
    for (int32_t k = length - at; k >= 1; --k) {
      if (++trials > area_trial_limit) return false;
      if (codes.find(str(number + at, k)) == codes.end()) continue;
      int32_t s = star;
      if (run(next, at + k, s)) {
        star = s;
        return true;
      }
    }
    return false;
  }
};

const char* const uri_format = "sip:%s@%s;user=phone";
const char* const uri_prefix_format = "sip:%s%s@%s;user=phone";

// The shapes of a replacement that need no template: optional "+", digits,
// optional trailing "*". Digits must follow unless there is a "+".
struct shape {
  bool plain = false;
  bool plus = false;
  bool star = false;
};

shape shape_of(const str& r) {
  shape s;
  const int32_t n = r.length();
  s.plus = n > 0 && r.at(0) == '+';
  s.star = n > 0 && r.at(n - 1) == '*';
  const int32_t from = s.plus ? 1 : 0, to = s.star ? n - 1 : n;
  for (int32_t k = from; k < to; ++k)
    if (!is_digit(r.at(k))) return s;
  s.plain = s.plus || to > from || s.star;
  return s;
}

}  // namespace

bool is_all_digits(const str& text) {
  for (int32_t k = 0; k < text.length(); ++k)
    if (!is_digit(text.at(k))) return false;
  return true;
}

void dial_plan_match(int32_t domain, const str& pattern, const str& number, bool& simple, str& matched) {
  if (!for_each_piece(pattern, [](const piece& alt) { return valid_piece(alt); })) return;
  simple = true;
  for_each_piece(pattern, [&](const piece& alt) {
    matcher m{alt, number.data(), number.length()};
    int32_t star = -1;
    if (number.empty() || !m.run(0, 0, star)) return true;
    if (star < 0) {
      log_routing(domain, log_cat_trunk, 9, [&] {
        return str::format("Dialplan: Simple match %s to %s", fmt_str(number), fmt_str(pattern));
      });
      matched = number;
    } else {
      log_routing(domain, log_cat_trunk, 9, [&] {
        return str::format("Dialplan: Simple match begin of %s to %s", fmt_str(number), fmt_str(pattern));
      });
      matched = number.substr_from(star);
    }
    return true;
  });
}

str dial_plan_uri_template(const str& r) {
  if (r.empty() || r.equals_cstring("*")) return str("sip:\\1@\\r;user=phone");
  const shape s = shape_of(r);
  if (!s.plain) return r;
  const str digits = s.star ? r.left(r.length() - 1) : r;
  // A plus sign would be read as a variable name after the backslash the
  // template needs; "\+" gives the plain sign.
  const str lead = s.plus ? str("\\") + digits : digits;
  return s.star ? str::format("sip:%s\\1@\\r;user=phone", fmt_str(lead))
                : str::format("sip:%s@\\r;user=phone", fmt_str(lead));
}

str dial_plan_number(const str& matched, const str& r, const regex_variables& variables) {
  if (matched.empty()) return str();
  str built;
  const int32_t n = r.length();
  for (int32_t k = 0; k < n; ++k) {
    const char c = static_cast<char>(r.at(k));
    if (c == '*' && k == n - 1) built += matched;
    else if (is_digit(c) || (c == '+' && k == 0)) built.append_char(c);
    else
      return regex_substitute(matched, str::format("!(.*)!%s!", fmt_str(dial_plan_uri_template(r))), variables);
  }
  return built;
}

str dial_plan_request_uri(const str& r, const str& matched, const str& host, const regex_variables& variables) {
  if (matched.empty()) return str();
  if (r.empty()) return str::format(uri_format, fmt_str(matched), fmt_str(host));
  const shape s = shape_of(r);
  if (s.plain && s.star)
    return str::format(uri_prefix_format, fmt_str(r.left(r.length() - 1)), fmt_str(matched), fmt_str(host));
  if (s.plain) return str::format(uri_format, fmt_str(r), fmt_str(host));
  return regex_substitute(matched, str::format("!(.*)!%s!i", fmt_str(r)), variables);
}
