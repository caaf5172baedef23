// regex: matcher over the tagged form of a text.
//
// The tagged form is the start cell, one cell per byte, and the end cell;
// it is not built: cell 0 is the start, cell n + 1 the end and cell i the
// byte i - 1. Every match is tried on all cells from some index to the end,
// so a position is one index, and a match result is the number of cells
// consumed (0 for failure). Group texts are kept as cell ranges and become
// parts of the subject (sharing its buffer) only when they are used.
#include "foundation/regex.h"

#include <cstring>
#include <string>

#include "foundation/log.h"

namespace {

constexpr int32_t unbounded = 2147483647;

struct pattern_view {
  const char* p;
  int32_t n;
};

struct matcher {
  const unsigned char* text;  // the subject's bytes
  int32_t cells;              // text length + 2
  bool ignore_case;
  int32_t counter = 1;        // next group number
  int32_t slot_begin[10] = {};
  int32_t slot_end[10] = {};  // cell range of each slot; empty when equal
  int64_t budget = regex_step_limit;
  int32_t depth = 0;
  bool abandoned = false;

  bool is_char_cell(int32_t c) const { return c >= 1 && c <= cells - 2; }
  unsigned char byte_at(int32_t c) const { return text[c - 1]; }

  // Charges work; false once the call has run out.
  bool charge(int64_t units) {
    budget -= units;
    if (budget < 0) abandoned = true;
    return !abandoned;
  }
};

unsigned char fold_case(unsigned char b, bool ignore_case) {
  return (ignore_case && b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 32) : b;
}

unsigned char ascii_lower(unsigned char b) { return (b >= 'A' && b <= 'Z') ? b + 32 : b; }

// A bracket expression from p[0] = "[": ends at the first "]" at index 2 or
// later (3 after "[^"). Returns its length, 0 without "]".
int32_t bracket_length(const char* p, int32_t n) {
  int32_t from = (n > 1 && p[1] == '^') ? 3 : 2;
  if (from >= n) return 0;
  const void* e = memchr(p + from, ']', n - from);
  return e ? static_cast<int32_t>(static_cast<const char*>(e) - p) + 1 : 0;
}

// Length of the first atom of p, 0 when it is malformed or p is empty.
int32_t next_atom(matcher& m, const char* p, int32_t n) {
  if (n <= 0) return 0;
  switch (p[0]) {
    case '[':
      m.charge(1 + n / 16);
      return bracket_length(p, n);
    case '(': {
      int32_t nesting = 1;
      int32_t i = 1;
      while (i < n) {
        char c = p[i];
        if (c == '[') {
          int32_t b = bracket_length(p + i, n - i);
          if (b == 0) break;
          i += b;
          continue;
        }
        if (c == '(') {
          ++nesting;
        } else if (c == ')' && --nesting == 0) {
          m.charge(1 + i / 16);
          return i + 1;
        }
        ++i;
      }
      m.charge(1 + n / 16);
      return 0;
    }
    case '\\':
      return n >= 2 ? 2 : 1;  // a lone last backslash stands for itself
    default:
      return 1;
  }
}

// Length of the quantifier at the front of p: "+", "*", "?" or "{...}".
int32_t quantifier_length(matcher& m, const char* p, int32_t n) {
  if (n <= 0) return 0;
  if (p[0] == '+' || p[0] == '*' || p[0] == '?') return 1;
  if (p[0] != '{') return 0;
  const void* e = memchr(p + 1, '}', n - 1);
  int32_t length = e ? static_cast<int32_t>(static_cast<const char*>(e) - p) + 1 : 0;
  m.charge(1 + (e ? length : n) / 16);
  return length;
}

// Field k of p separated by runs of ",", read as str::field and str::to_int
// read it (leading commas skipped; blanks, sign and digits; wrapping).
int32_t brace_field(const char* p, int32_t n, int k) {
  int32_t i = 0;
  while (i < n && p[i] == ',') ++i;
  if (i == n) return 0;
  for (int f = 0; f < k; ++f) {
    while (i < n && p[i] != ',') ++i;
    if (i == n) return 0;
    while (i < n && p[i] == ',') ++i;
    if (i == n) return 0;
  }
  int32_t e = i;
  while (e < n && p[e] != ',' && p[e] != '\r' && p[e] != '\n') ++e;
  while (i < e && (p[i] == ' ' || p[i] == '\t')) ++i;
  if (i < e && p[i] == '+') ++i;
  bool negative = false;
  if (i < e && p[i] == '-') {
    negative = true;
    ++i;
  }
  uint32_t value = 0;
  for (; i < e && p[i] >= '0' && p[i] <= '9'; ++i) value = value * 10 + static_cast<uint32_t>(p[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

void parse_quantifier(const char* q, int32_t n, int32_t& min, int32_t& max) {
  min = max = 1;
  if (n == 0) return;
  switch (q[0]) {
    case '+':
      max = unbounded;
      return;
    case '*':
      min = 0;
      max = unbounded;
      return;
    case '?':
      min = 0;
      return;
    default:
      break;
  }
  const char* inside = q + 1;
  int32_t len = n - 2;
  min = brace_field(inside, len, 0);
  if (len > 0 && inside[len - 1] == ',') {
    max = unbounded;
  } else {
    max = brace_field(inside, len, 1);
    if (max < 1) max = min;
  }
}

bool class_contains(unsigned char tested, const char* inside, int32_t n, bool ignore_case) {
  unsigned char b = fold_case(tested, ignore_case);
  bool negate = n > 0 && inside[0] == '^';
  if (negate) {
    ++inside;
    --n;
  }
  // Backslash pairs become their second byte before ranges are seen.
  char local[128];
  std::string heap;
  char* u = local;
  if (n > static_cast<int32_t>(sizeof local)) {
    heap.resize(n);
    u = heap.data();
  }
  int32_t len = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (inside[i] == '\\' && i + 1 < n) ++i;
    u[len++] = inside[i];
  }
  bool found = false;
  for (int32_t j = 0; j < len && !found;) {
    if (j < len - 2 && u[j + 1] == '-') {
      // Ranges compare bytes as signed values.
      auto lo = static_cast<signed char>(fold_case(static_cast<unsigned char>(u[j]), ignore_case));
      auto hi = static_cast<signed char>(fold_case(static_cast<unsigned char>(u[j + 2]), ignore_case));
      auto s = static_cast<signed char>(b);
      if (lo <= s && s <= hi)
        found = true;
      else
        j += 3;
    } else {
      if (fold_case(static_cast<unsigned char>(u[j]), ignore_case) == b) found = true;
      j += 1;
    }
  }
  return found != negate;
}

// Under ignore_case only ASCII letters fold: a lone byte of a UTF-8
// sequence has no case.
bool char_equals(unsigned char atom, unsigned char tested, bool ignore_case) {
  if (ignore_case) return ascii_lower(atom) == ascii_lower(tested);
  return atom == tested;
}

int32_t match_alternatives(matcher& m, int32_t t, pattern_view p);

// Tries the atom once at cell t; the number of cells it takes, 0 on failure.
int32_t try_atom(matcher& m, int32_t t, const char* a, int32_t alen) {
  m.charge(1);
  switch (a[0]) {
    case '[':
      if (!m.is_char_cell(t)) return 0;
      m.charge(alen / 8);
      return class_contains(m.byte_at(t), a + 1, alen - 2, m.ignore_case) ? 1 : 0;
    case '(': {
      int32_t n = m.counter++;
      int32_t r = match_alternatives(m, t, pattern_view{a + 1, alen - 2});
      if (r == 0) {
        m.counter = n;
        return 0;
      }
      if (n >= 0 && n < 10) {
        m.slot_begin[n] = t;
        m.slot_end[n] = t + r;
      }
      return r;
    }
    case '\\': {
      unsigned char literal = static_cast<unsigned char>(alen >= 2 ? a[1] : '\\');
      return m.is_char_cell(t) && m.byte_at(t) == literal ? 1 : 0;
    }
    default: {
      unsigned char c = static_cast<unsigned char>(a[0]);
      if (m.is_char_cell(t) && (c == '.' || char_equals(c, m.byte_at(t), m.ignore_case))) return 1;
      if (c == '^' && t == 0) return 1;
      if (c == '$' && t == m.cells - 1) return 1;
      return 0;
    }
  }
}

// A sequence without "|" at its own level.
int32_t match_sequence(matcher& m, int32_t t, pattern_view p) {
  int32_t cur = t;
  while (p.n > 0) {
    int32_t alen = next_atom(m, p.p, p.n);
    if (alen == 0 || m.abandoned) return 0;
    int32_t qlen = quantifier_length(m, p.p + alen, p.n - alen);
    if (!m.charge(1)) return 0;
    pattern_view rest{p.p + alen + qlen, p.n - alen - qlen};
    int32_t min;
    int32_t max;
    parse_quantifier(p.p + alen, qlen, min, max);
    int32_t count = 0;
    for (;;) {
      if (cur >= m.cells || count >= max) break;
      if (count >= min) {
        // Stop at the smallest count at which the rest matches.
        if (match_alternatives(m, cur, rest) > 0) break;
        if (m.abandoned) return 0;
      }
      int32_t k = try_atom(m, cur, p.p, alen);
      if (m.abandoned) return 0;
      if (k == 0) break;
      cur += k;
      ++count;
    }
    if (count < min) return 0;
    p = rest;
  }
  return cur - t;
}

int32_t match_alternatives(matcher& m, int32_t t, pattern_view p) {
  if (m.abandoned) return 0;
  if (++m.depth > regex_depth_limit) {
    m.abandoned = true;
    return 0;
  }
  int32_t result = 0;
  for (;;) {
    if (!m.charge(1 + p.n / 16)) break;
    if (!memchr(p.p, '|', p.n)) {
      result = match_sequence(m, t, p);
      break;
    }
    int32_t pos = 0;
    bool split = false;
    bool malformed = false;
    while (pos < p.n) {
      if (p.p[pos] == '|') {
        split = true;
        break;
      }
      int32_t alen = next_atom(m, p.p + pos, p.n - pos);
      if (alen == 0) {
        malformed = true;
        break;
      }
      pos += alen;
      pos += quantifier_length(m, p.p + pos, p.n - pos);
    }
    if (malformed) break;
    if (!split) {
      result = match_sequence(m, t, p);
      break;
    }
    result = match_alternatives(m, t, pattern_view{p.p, pos});
    if (result > 0 || m.abandoned) break;
    p = pattern_view{p.p + pos + 1, p.n - pos - 1};
  }
  --m.depth;
  return m.abandoned ? 0 : result;
}

// Text range [from, from + length) of the character cells in cells [b, e).
bool cells_to_text(const matcher& m, int32_t b, int32_t e, int32_t& from, int32_t& length) {
  if (b < 1) b = 1;
  if (e > m.cells - 1) e = m.cells - 1;
  if (e <= b) return false;
  from = b - 1;
  length = e - b;
  return true;
}

void log_abandoned(const str& pattern) {
  if (should_log(log_cat_general, 2))
    log_add_message_global(log_cat_general, 2, 0,
                           str::format("Regular expression too costly, treated as no match: %s",
                                       fmt_str(pattern.left(80))),
                           empty_str);
}

// The outer loop: each cell in turn is a start position; the first whose
// match holds at least one byte of the text wins.
bool scan(matcher& m, const str& pattern, int32_t& from, int32_t& length) {
  pattern_view p{pattern.data(), pattern.length()};
  if (p.n == 0 || m.cells <= 2) return false;
  for (int32_t s = 0; s < m.cells; ++s) {
    m.counter = 1;
    int32_t r = match_alternatives(m, s, p);
    if (m.abandoned) {
      log_abandoned(pattern);
      return false;
    }
    if (r > 0 && cells_to_text(m, s, s + r, from, length)) return true;
  }
  return false;
}

matcher make_matcher(const str& text, bool ignore_case) {
  matcher m;
  m.text = reinterpret_cast<const unsigned char*>(text.data());
  m.cells = text.length() + 2;
  m.ignore_case = ignore_case;
  return m;
}

bool is_lead_literal(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '/';
}

void split_regex_expression(const str& expression, str& pattern, str& replacement, str& flags) {
  pattern = str();
  replacement = str();
  flags = str();
  int32_t n = expression.length();
  if (n == 0) return;
  const char* p = expression.data();
  char delimiter = p[0];
  str* fields[3] = {&pattern, &replacement, &flags};
  int32_t start = 1;
  for (int f = 0; f < 3 && start <= n; ++f) {
    const void* d = start < n ? memchr(p + start, delimiter, n - start) : nullptr;
    int32_t end = d ? static_cast<int32_t>(static_cast<const char*>(d) - p) : n;
    *fields[f] = expression.substr(start, end - start);
    if (!d) break;
    start = end + 1;
  }
}

}  // namespace

void regex_variables::set(unsigned char key, const str& value) {
  for (entry& e : entries_) {
    if (e.key == key) {
      e.value = value;
      return;
    }
  }
  entries_.push_back(entry{key, value});
}

const str* regex_variables::find(unsigned char key) const {
  for (const entry& e : entries_)
    if (e.key == key) return &e.value;
  return nullptr;
}

str regex_find(const str& text, const str& pattern, bool ignore_case) {
  matcher m = make_matcher(text, ignore_case);
  int32_t from = 0;
  int32_t length = 0;
  if (!scan(m, pattern, from, length)) return str();
  return text.substr(from, length);
}

str regex_replace(const str& text, const str& expression) {
  static const regex_variables none;
  return regex_substitute(text, expression, none);
}

str regex_substitute(const str& text, const str& expression, const regex_variables& variables) {
  bool too_costly = false;
  return regex_substitute_within(text, expression, variables, regex_step_limit, too_costly);
}

str regex_replace_within(const str& text, const str& expression, int64_t step_limit,
                         bool& too_costly) {
  static const regex_variables none;
  return regex_substitute_within(text, expression, none, step_limit, too_costly);
}

str regex_substitute_within(const str& text, const str& expression, const regex_variables& variables,
                            int64_t step_limit, bool& too_costly) {
  too_costly = false;
  str pattern;
  str replacement;
  str flags;
  split_regex_expression(expression, pattern, replacement, flags);
  if (replacement.empty()) pattern = expression;
  bool ignore_case = flags.contains_char('i');

  // A literal lead of the pattern must occur in the text, case and all.
  const char* pp = pattern.data();
  int32_t pn = pattern.length();
  int32_t lead = 0;
  while (lead < pn && is_lead_literal(static_cast<unsigned char>(pp[lead]))) ++lead;
  if (lead > 0 && lead < pn && !memmem(text.data(), text.length(), pp, lead)) return str();

  matcher m = make_matcher(text, ignore_case);
  m.budget = step_limit < regex_step_limit ? step_limit : regex_step_limit;
  int32_t from = 0;
  int32_t length = 0;
  if (!scan(m, pattern, from, length)) {
    too_costly = m.abandoned;
    return str();
  }
  if (replacement.empty()) return text.substr(from, length);

  std::string out;
  const char* r = replacement.data();
  int32_t rn = replacement.length();
  out.reserve(rn + text.length());
  // Slot texts come from the subject; read its bytes after the last str
  // operation that could touch its ring.
  auto append_slot = [&](int n) {
    int32_t f = 0;
    int32_t len = 0;
    if (cells_to_text(m, m.slot_begin[n], m.slot_end[n], f, len))
      out.append(reinterpret_cast<const char*>(m.text) + f, len);
  };
  for (int32_t i = 0; i < rn; ++i) {
    char c = r[i];
    if (c != '\\' || i + 1 >= rn) {
      out.push_back(c);  // a lone last backslash stands for itself
      continue;
    }
    unsigned char x = static_cast<unsigned char>(r[++i]);
    if (x >= '1' && x <= '9') {
      append_slot(x - '0');
    } else if (const str* v = variables.find(x)) {
      out.append(v->data(), v->length());
    } else {
      out.push_back(static_cast<char>(x));
    }
  }
  return str(out.data(), static_cast<int32_t>(out.size()));
}
