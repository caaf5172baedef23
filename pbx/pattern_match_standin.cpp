#include "pbx/pattern_match_standin.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Patterns and names are short; anything larger is refused rather than
// given a table or a recursion that could exhaust memory or the stack.
constexpr size_t max_pattern = 1024;
constexpr size_t max_cells = size_t{1} << 22;

bool dialable(uint8_t c) {
  return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' || c == '-';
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

  bool step(size_t si, size_t pi) {
    if (pi == m) return si == n;
    const uint8_t c = p[pi];
    switch (c) {
      case '?':
        return si < n && run(si + 1, pi + 1);
      case '$':
        return si < n && dialable(s[si]) && run(si + 1, pi + 1);
      case '*':
        for (size_t i = si; i <= n; ++i)
          if (run(i, pi + 1)) return true;
        return false;
      case '%':
        for (size_t i = si;; ++i) {
          if (run(i, pi + 1)) return true;
          if (i >= n || !dialable(s[i])) return false;
        }
      case '[': {
        size_t close = pi + 1;
        while (close < m && p[close] != ']') ++close;
        if (close >= m || close == pi + 1) return false;
        const int ch = si < n ? s[si] : -1;
        for (size_t k = pi + 1; k < close;) {
          if (k + 1 < close && p[k + 1] == '-') {
            if (k + 2 >= close || p[k + 2] <= p[k]) return false;
            if (ch >= p[k] && ch <= p[k + 2]) return run(si + 1, close + 1);
            k += 3;
          } else {
            if (ch == p[k]) return run(si + 1, close + 1);
            k += 1;
          }
        }
        return false;
      }
      case '\\':
        if (pi + 1 == m) return si == n;
        return si < n && s[si] == p[pi + 1] && run(si + 1, pi + 2);
      default:
        return si < n && s[si] == c && run(si + 1, pi + 1);
    }
  }
};

}  // namespace

bool pattern_match(const str& text, const str& pattern) {
  const size_t n = text.length();
  const size_t m = pattern.length();
  if (m > max_pattern || (n + 1) * (m + 1) > max_cells) return false;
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
  matcher x{reinterpret_cast<const uint8_t*>(text.data()), n,
            reinterpret_cast<const uint8_t*>(pattern.data()), m, memo};
  return x.run(0, 0);
}
