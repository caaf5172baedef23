#include "pbx/pattern_match.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A pattern with "%" backtracks; its partial results are kept in a
// table of (subject position, pattern position) so that no pair is matched
// twice and many "*" against a long text stay polynomial. The table is
// capped so that a garbage text cannot make one call allocate without bound.
constexpr size_t max_cells = size_t{1} << 22;

bool dialable(uint8_t c) {
  return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' || c == '-';
}

// What a one-character element of the pattern at pi says of the subject's
// next character ch (-1 when the subject has ended).
enum class verdict { fail, admit };

// Elements other than "*" and "%": sets next to the pattern position after
// the element when it admits ch.
verdict single(const uint8_t* p, size_t m, size_t pi, int ch, size_t& next) {
  const uint8_t c = p[pi];
  switch (c) {
    case '?':
      next = pi + 1;
      return ch >= 0 ? verdict::admit : verdict::fail;
    case '$':
      next = pi + 1;
      return ch >= 0 && dialable(static_cast<uint8_t>(ch)) ? verdict::admit : verdict::fail;
    case '[': {
      const void* found = std::memchr(p + pi + 1, ']', m - pi - 1);
      if (!found) return verdict::fail;
      const size_t close = static_cast<size_t>(static_cast<const uint8_t*>(found) - p);
      if (close == pi + 1) return verdict::fail;
      for (size_t k = pi + 1; k < close;) {
        if (k + 1 < close && p[k + 1] == '-') {
          // A reversed, single-point or open range ends the match here.
          if (k + 2 >= close || p[k + 2] <= p[k]) return verdict::fail;
          if (ch >= p[k] && ch <= p[k + 2]) {
            next = close + 1;
            return verdict::admit;
          }
          k += 3;
        } else {
          if (ch == p[k]) {
            next = close + 1;
            return verdict::admit;
          }
          k += 1;
        }
      }
      return verdict::fail;
    }
    case '\\':
      next = pi + 2;
      return ch >= 0 && ch == p[pi + 1] ? verdict::admit : verdict::fail;
    default:
      next = pi + 1;
      return ch == c ? verdict::admit : verdict::fail;
  }
}

// Without run wildcards every element takes exactly one character, so the
// match is a single left-to-right walk.
bool walk(const uint8_t* s, size_t n, const uint8_t* p, size_t m) {
  size_t si = 0;
  size_t pi = 0;
  while (pi < m) {
    // A trailing "\" stands for the end of the text.
    if (p[pi] == '\\' && pi + 1 == m) return si == n;
    size_t next = 0;
    if (single(p, m, pi, si < n ? s[si] : -1, next) == verdict::fail) return false;
    ++si;
    pi = next;
  }
  return si == n;
}

// With "*" as the only run wildcard the last "*" seen is the only split
// worth revisiting: every element between two of them takes exactly one
// character, so whatever an earlier "*" could absorb the later one absorbs
// as well. One pointer pair and one back-track mark, no table.
bool walk_stars(const uint8_t* s, size_t n, const uint8_t* p, size_t m) {
  size_t si = 0;
  size_t pi = 0;
  size_t star = m;  // none yet
  size_t mark = 0;
  for (;;) {
    if (pi < m && p[pi] == '*') {
      star = pi++;
      mark = si;
      continue;
    }
    if (pi == m || (p[pi] == '\\' && pi + 1 == m)) {
      if (si == n) return true;
    } else if (si < n) {
      size_t next = 0;
      if (single(p, m, pi, s[si], next) == verdict::admit) {
        ++si;
        pi = next;
        continue;
      }
    }
    if (star == m || mark >= n) return false;
    si = ++mark;
    pi = star + 1;
  }
}

struct matcher {
  const uint8_t* s;
  size_t n;
  const uint8_t* p;
  size_t m;
  uint8_t* memo;  // 0 unknown, 1 false, 2 true, per (si, pi)

  bool run(size_t si, size_t pi) {
    uint8_t& slot = memo[si * (m + 1) + pi];
    if (slot) return slot == 2;
    const bool result = step(si, pi);
    slot = result ? 2 : 1;
    return result;
  }

  // Each level consumes at least one pattern byte, so the depth is at most
  // the pattern's length plus one.
  bool step(size_t si, size_t pi) {
    if (pi == m) return si == n;
    switch (p[pi]) {
      case '*':
        for (size_t i = si; i <= n; ++i)
          if (run(i, pi + 1)) return true;
        return false;
      case '%':
        for (size_t i = si;; ++i) {
          if (run(i, pi + 1)) return true;
          if (i >= n || !dialable(s[i])) return false;
        }
      case '\\':
        if (pi + 1 == m) return si == n;
        break;
      default:
        break;
    }
    size_t next = 0;
    if (single(p, m, pi, si < n ? s[si] : -1, next) == verdict::fail) return false;
    return run(si + 1, next);
  }
};

}  // namespace

bool pattern_match(const str& text, const str& pattern) {
  const size_t n = static_cast<size_t>(text.length());
  const size_t m = static_cast<size_t>(pattern.length());
  if (m > static_cast<size_t>(max_pattern_length)) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
  const bool runs = std::memchr(p, '*', m) != nullptr;
  if (!std::memchr(p, '%', m)) return runs ? walk_stars(s, n, p, m) : walk(s, n, p, m);
  if ((n + 1) * (m + 1) > max_cells) return false;
  const size_t cells = (n + 1) * (m + 1);
  // Names against short patterns fit the stack table; no allocation then.
  uint8_t local[1024];
  std::vector<uint8_t> heap;
  uint8_t* memo = local;
  if (cells <= sizeof local) {
    std::memset(local, 0, cells);
  } else {
    heap.assign(cells, 0);
    memo = heap.data();
  }
  matcher x{s, n, p, m, memo};
  return x.run(0, 0);
}
