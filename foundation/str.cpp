// Everyday operations of str and the module's text constants. Parts of a
// str (substrings, fields, trimmed forms) share the source's buffer; the
// scans run on raw bytes and create one str for the result.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/mutex.h"
#include "foundation/str.h"

#include "foundation/utf8.h"

// Defined in this order in one translation unit: the static initialiser
// builds them in this order, the pool's mutex among them.
constinit const str empty_str;
const str white_space(" \t\r\n");
const str crlf("\r\n");
const str blank(" ");
const str comma_blank(", ");
const str lf("\n");
const str true_str("true");
const str false_str("false");
const str byte_00("\0", 1);
const str byte_01("\x01", 1);
const str byte_ff("\xff", 1);
mutex str_pool_mutex;
const str backslash("\\");
const str slash("/");
const str dot(".");
const str dot_dot("..");

namespace {

constexpr int64_t largest_text = 2147450880;

[[noreturn]] void text_too_long(int64_t n) {
  fprintf(stderr, "tellmar: str: text of %lld bytes is too long; stopping\n",
          static_cast<long long>(n));
  abort();
}

// A set of byte values for the operations that take a set of bytes.
struct byte_set {
  uint64_t bits[4] = {0, 0, 0, 0};
  explicit byte_set(const str& set) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(set.data());
    for (int32_t i = 0, n = set.length(); i < n; i++) bits[p[i] >> 6] |= uint64_t{1} << (p[i] & 63);
  }
  bool has(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
};

inline bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline unsigned char ascii_lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

bool nocase_equal(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y && ascii_lower(x) != ascii_lower(y)) return false;
  }
  return true;
}

}  // namespace

bool char_in_set(char c, const str& set) {
  return set.length() > 0 && memchr(set.data(), c, static_cast<size_t>(set.length())) != nullptr;
}

// ---- Construction from characters and numbers ----

str str::str_repeat(char c, int32_t n) {
  str r;
  if (n < 1) return r;
  r.construct_op(nullptr, n, "str");
  memset(r.buffer->data(), c, static_cast<size_t>(n));
  return r;
}

str str::str_repeat_uchar(unsigned char c, int32_t n) { return str_repeat(static_cast<char>(c), n); }

str str::str_chars2(char a, char b) {
  const char t[2] = {a, b};
  str r;
  r.construct_op(t, 2, "str");
  return r;
}

str str::str_chars3(char a, char b, char c) {
  const char t[3] = {a, b, c};
  str r;
  r.construct_op(t, 3, "str");
  return r;
}

str str::str_chars4(char a, char b, char c, char d) {
  const char t[4] = {a, b, c, d};
  str r;
  r.construct_op(t, 4, "str");
  return r;
}

// Decimal text: an optional sign, then the magnitude padded with zeros to
// `digits` (less one for the sign) when that lies within the type's positions.
str int_text(bool negative, uint64_t magnitude, int digits, int positions) {
  char text[48];
  char* end = text + sizeof text;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) digits--;
  if (digits >= 1 && digits <= positions) {
    while (end - p < digits) *--p = '0';
  }
  if (negative) *--p = '-';
  str r;
  r.construct_op(p, static_cast<int32_t>(end - p), "str");
  return r;
}

str str::str_int(int32_t value, int digits) {
  uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(value))
                                 : static_cast<uint64_t>(value);
  return int_text(value < 0, magnitude, digits, 10);
}

str str::str_int64(int64_t value, int digits) {
  uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return int_text(value < 0, magnitude, digits, 19);
}

str str::str_unsigned(uint32_t value, int digits) { return int_text(false, value, digits, 10); }

str str::str_uint64(uint64_t value, int digits) { return int_text(false, value, digits, 20); }

// The full "%lf" text (huge values need more than 300 characters; a cut
// text would be a different number), then the zeros after the point and a
// bare point removed.
str str::str_double(double value) {
  char text[400];
  int n = snprintf(text, sizeof text, "%lf", value);
  if (n < 0) n = 0;
  if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
  if (memchr(text, '.', static_cast<size_t>(n))) {
    while (n > 0 && text[n - 1] == '0') n--;
    if (n > 0 && text[n - 1] == '.') n--;
  }
  str r;
  r.construct_op(text, n, "str");
  return r;
}

// ---- Length and bytes ----

void str::set_at(int32_t i, char c) {
  if (i < 0) return;
  const int32_t len = length();
  if (i >= len) {
    writable(i - len + 1);
    memset(buffer->data() + start + len, 0, static_cast<size_t>(i - len + 1));
  } else {
    writable(0);
  }
  buffer->data()[start + i] = c;
}

// ---- Comparison ----

bool str::operator==(const str& other) const {
  const int32_t n = length();
  if (n != other.length()) return false;
  return n == 0 || memcmp(data(), other.data(), static_cast<size_t>(n)) == 0;
}

bool str::equals_bytes(const void* p, int32_t n) const {
  return length() == n && (n == 0 || memcmp(data(), p, static_cast<size_t>(n)) == 0);
}

bool str::equals_cstring(const char* c) const {
  if (c == nullptr) return empty();
  const size_t n = strlen(c);
  return static_cast<size_t>(length()) == n && (n == 0 || memcmp(data(), c, n) == 0);
}

bool str::equals_nocase(const str& other) const {
  if (other.empty()) return empty();
  return equals_nocase_bytes(other.data(), other.length());
}

bool str::equals_nocase_bytes(const void* p, int32_t n) const {
  return length() == n && (n == 0 || nocase_equal(data(), static_cast<const char*>(p), n));
}

bool str::equals_nocase_cstring(const char* c) const {
  if (c == nullptr) return empty();
  const size_t n = strlen(c);
  return static_cast<size_t>(length()) == n && nocase_equal(data(), c, static_cast<int32_t>(n));
}

bool str::operator<(const str& other) const {
  const int32_t a = length(), b = other.length();
  const int32_t n = a < b ? a : b;
  if (n > 0) {
    int d = memcmp(data(), other.data(), static_cast<size_t>(n));
    if (d != 0) return d < 0;
  }
  return a < b;
}

// ---- Concatenation and appending ----

str operator+(const str& a, const str& b) {
  str r;
  const int32_t la = a.length(), lb = b.length();
  const int64_t total = static_cast<int64_t>(la) + lb;
  if (total == 0) return r;
  if (total > largest_text) text_too_long(total);
  r.construct_op(nullptr, static_cast<int32_t>(total), "operator+");
  char* d = r.buffer->data();
  if (la) memcpy(d, a.data(), static_cast<size_t>(la));
  if (lb) memcpy(d + la, b.data(), static_cast<size_t>(lb));
  return r;
}

str& str::append_bytes(const void* p, int32_t n) {
  if (n <= 0) return *this;
  const char* src = static_cast<const char*>(p);
  // Bytes of our own text may move when the buffer grows: note where they
  // lie relative to the text and read them from the new place.
  if (buffer && src >= buffer->data() + start && src < buffer->data() + end) {
    const int32_t offset = static_cast<int32_t>(src - (buffer->data() + start));
    if (static_cast<int64_t>(offset) + n <= length()) {
      writable(n);
      char* d = buffer->data() + start;
      memmove(d + (end - start - n), d + offset, static_cast<size_t>(n));
      return *this;
    }
  }
  writable(n);
  memcpy(buffer->data() + end - n, src, static_cast<size_t>(n));
  return *this;
}

str& str::operator+=(const str& other) {
  const int32_t n = other.length();
  if (n == 0) return *this;
  if (&other == this) {
    writable(n);
    char* d = buffer->data() + start;
    memcpy(d + (end - start - n), d, static_cast<size_t>(n));
    return *this;
  }
  // When other shares our buffer, writable leaves the ring first; other
  // then reads its own buffer, which our leaving may have moved.
  writable(n);
  memcpy(buffer->data() + end - n, other.data(), static_cast<size_t>(n));
  return *this;
}

str& str::append_char(char c) {
  writable(1);
  buffer->data()[end - 1] = c;
  return *this;
}

str& str::append_cstring(const char* c) {
  if (c == nullptr) return *this;
  const size_t n = strlen(c);
  if (static_cast<int64_t>(n) > largest_text) text_too_long(static_cast<int64_t>(n));
  return append_bytes(c, static_cast<int32_t>(n));
}

// ---- Search ----

int32_t str::find(const str& needle) const {
  const int32_t n = length();
  if (n == 0) return -1;
  const int32_t m = needle.length();
  if (m == 0) return 0;
  if (m > n) return -1;
  const char* d = data();
  const char* nd = needle.data();
  // memchr on the first byte finds typical needles fastest; after many
  // false candidates the two-way search of memmem keeps the time linear.
  const char* p = d;
  const char* last = d + (n - m);
  for (int misses = 0; misses < 32; misses++) {
    p = static_cast<const char*>(memchr(p, nd[0], static_cast<size_t>(last - p) + 1));
    if (p == nullptr) return -1;
    if (memcmp(p + 1, nd + 1, static_cast<size_t>(m - 1)) == 0) return static_cast<int32_t>(p - d);
    if (++p > last) return -1;
  }
  const void* hit = memmem(p, static_cast<size_t>(d + n - p), nd, static_cast<size_t>(m));
  return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - d) : -1;
}

int32_t str::find_last(const str& needle) const {
  const int32_t n = length();
  if (n == 0) return -1;
  const int32_t m = needle.length();
  if (m == 0) return 0;
  if (m > n) return -1;
  const char* d = data();
  const char* nd = needle.data();
  // Candidates are the positions of needle's first byte, from the right.
  size_t span = static_cast<size_t>(n - m + 1);
  while (span > 0) {
    const void* hit = memrchr(d, nd[0], span);
    if (hit == nullptr) return -1;
    const int32_t i = static_cast<int32_t>(static_cast<const char*>(hit) - d);
    if (memcmp(d + i, nd, static_cast<size_t>(m)) == 0) return i;
    span = static_cast<size_t>(i);
  }
  return -1;
}

int32_t str::find_char(char c) const {
  const int32_t n = length();
  if (n == 0) return -1;
  const char* d = data();
  const void* hit = memchr(d, c, static_cast<size_t>(n));
  return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - d) : -1;
}

// ---- Parts ----

str str::substr(int32_t from, int32_t len) const {
  int64_t f = from, l = len;
  if (f < 0) {
    l += f;
    f = 0;
  }
  const int64_t avail = length() - f;
  if (avail < 0 || l < 1) return str();
  if (l > avail) l = avail;
  return part(static_cast<int32_t>(f), static_cast<int32_t>(f + l));
}

str str::substr_from(int32_t from) const {
  if (from < 0) from = 0;
  const int32_t n = length();
  if (from >= n) return str();
  return part(from, n);
}

str str::right(int32_t n) const {
  const int32_t len = length();
  if (len <= n) return *this;
  if (n <= 0) return str();
  return part(len - n, len);
}

// ---- Fields ----

namespace {

// Index where field n starts (after step 3 of the field walk), or -1.
template <typename IsSep>
int32_t field_start(const char* d, int32_t len, int32_t n, IsSep is_sep) {
  if (len == 0) return -1;
  int32_t i = 0;
  while (i < len && is_sep(d[i])) i++;
  if (i == len) return -1;
  if (n < 0) n = 0;
  for (int32_t k = 0; k < n; k++) {
    while (i < len && !is_sep(d[i])) i++;
    if (i == len) return -1;
    while (i < len && is_sep(d[i])) i++;
    if (i == len) return -1;
  }
  return i;
}

int32_t field_start_char(const char* d, int32_t len, int32_t n, char sep) {
  if (len == 0) return -1;
  int32_t i = 0;
  while (i < len && d[i] == sep) i++;
  if (i == len) return -1;
  if (n < 0) n = 0;
  for (int32_t k = 0; k < n; k++) {
    const void* hit = memchr(d + i, sep, static_cast<size_t>(len - i));
    if (hit == nullptr) return -1;
    i = static_cast<int32_t>(static_cast<const char*>(hit) - d);
    while (i < len && d[i] == sep) i++;
    if (i == len) return -1;
  }
  return i;
}

}  // namespace

str str::field(int32_t n, char sep) const {
  const char* d = data();
  const int32_t len = length();
  const int32_t i = field_start_char(d, len, n, sep);
  if (i < 0) return str();
  int32_t j = i;
  while (j < len && d[j] != sep && d[j] != '\r' && d[j] != '\n') j++;
  if (j == i) return str();
  return part(i, j);
}

str str::field_rest(int32_t n, char sep) const {
  const int32_t len = length();
  const int32_t i = field_start_char(data(), len, n, sep);
  if (i < 0) return str();
  return part(i, len);
}

str str::field_by_set(int32_t n, const str& set) const {
  const byte_set bs(set);
  auto is_sep = [&bs](char c) { return bs.has(static_cast<unsigned char>(c)); };
  const char* d = data();
  const int32_t len = length();
  const int32_t i = field_start(d, len, n, is_sep);
  if (i < 0) return str();
  int32_t j = i;
  while (j < len && !is_sep(d[j])) j++;
  return part(i, j);
}

str str::field_rest_by_set(int32_t n, const str& set) const {
  const byte_set bs(set);
  auto is_sep = [&bs](char c) { return bs.has(static_cast<unsigned char>(c)); };
  const int32_t len = length();
  const int32_t i = field_start(data(), len, n, is_sep);
  if (i < 0) return str();
  return part(i, len);
}

// ---- Trimming ----

namespace {
template <typename InSet>
void trim_range(const char* d, int32_t len, bool left, bool right, InSet in_set, int32_t& i,
                int32_t& j) {
  i = 0;
  j = len;
  if (left)
    while (i < j && in_set(d[i])) i++;
  if (right)
    while (j > i && in_set(d[j - 1])) j--;
}
}  // namespace

#define TELLMAR_TRIM_SET(name, L, R)                                                      \
  str str::name(const str& set) const {                                                  \
    if (empty() || set.empty()) return *this;                                            \
    const byte_set bs(set);                                                              \
    int32_t i, j;                                                                        \
    trim_range(data(), length(), L, R,                                                   \
               [&bs](char c) { return bs.has(static_cast<unsigned char>(c)); }, i, j);   \
    if (i == j) return str();                                                            \
    return part(i, j);                                                                   \
  }
#define TELLMAR_TRIM_CHAR(name, L, R)                                                      \
  str str::name(char ch) const {                                                          \
    if (empty()) return *this;                                                            \
    int32_t i, j;                                                                         \
    trim_range(data(), length(), L, R, [ch](char c) { return c == ch; }, i, j);           \
    if (i == j) return str();                                                             \
    return part(i, j);                                                                    \
  }

TELLMAR_TRIM_SET(trim_set, true, true)
TELLMAR_TRIM_SET(trim_left_set, true, false)
TELLMAR_TRIM_SET(trim_right_set, false, true)
TELLMAR_TRIM_CHAR(trim_char, true, true)
TELLMAR_TRIM_CHAR(trim_left_char, true, false)
TELLMAR_TRIM_CHAR(trim_right_char, false, true)

#undef TELLMAR_TRIM_SET
#undef TELLMAR_TRIM_CHAR

// ---- Numbers ----

namespace {
// Reads [blanks] [+] [-] digits..., accumulating with wrap-around.
template <typename U>
U read_integer(const char* d, int32_t len, bool allow_minus, bool& negative) {
  int32_t i = 0;
  negative = false;
  while (i < len && is_blank_or_tab(d[i])) i++;
  if (i < len && d[i] == '+') i++;
  if (allow_minus && i < len && d[i] == '-') {
    negative = true;
    i++;
  }
  U value = 0;
  while (i < len && is_digit(d[i])) {
    value = static_cast<U>(value * 10u + static_cast<U>(d[i] - '0'));
    i++;
  }
  return value;
}
}  // namespace

int32_t str::to_int() const {
  bool negative;
  uint32_t v = read_integer<uint32_t>(data(), length(), true, negative);
  return static_cast<int32_t>(negative ? 0u - v : v);
}

int64_t str::to_int64() const {
  bool negative;
  uint64_t v = read_integer<uint64_t>(data(), length(), true, negative);
  return static_cast<int64_t>(negative ? uint64_t{0} - v : v);
}

uint32_t str::to_unsigned() const {
  bool negative;
  return read_integer<uint32_t>(data(), length(), false, negative);
}

double str::to_double() const {
  const int32_t n = length();
  if (n == 0) return 0.0;
  char local[128];
  char* text = local;
  if (n >= static_cast<int32_t>(sizeof local)) text = static_cast<char*>(str::malloc(static_cast<uint64_t>(n) + 1));
  memcpy(text, data(), static_cast<size_t>(n));
  text[n] = 0;
  double value = 0.0;
  if (sscanf(text, "%lf", &value) != 1) value = 0.0;
  if (text != local) str::free(text);
  return value;
}

namespace {
bool number_text(const char* d, int32_t len, bool allow_point) {
  int32_t i = 0;
  while (i < len && is_blank_or_tab(d[i])) i++;
  const int32_t first = i;
  int digits = 0, points = 0;
  for (; i < len && !is_blank_or_tab(d[i]); i++) {
    const char c = d[i];
    if (is_digit(c))
      digits++;
    else if (c == '-' && i == first)
      continue;
    else if (allow_point && c == '.' && points == 0)
      points++;
    else
      return false;
  }
  if (digits == 0) return false;
  for (; i < len; i++)
    if (!is_blank_or_tab(d[i])) return false;
  return true;
}
}  // namespace

bool str::is_number() const { return number_text(data(), length(), false); }
bool str::is_decimal() const { return number_text(data(), length(), true); }

// ---- Case ----

str str::to_lower() const {
  if (empty()) return str();
  return utf8_to_lower(*this);
}

str str::to_upper() const {
  if (empty()) return str();
  return utf8_to_upper(*this);
}

// ---- Replacement ----

str str::replace_all(const str& from, const str& to) const {
  const int32_t n = length(), m = from.length();
  if (m == 0 || n < m) return *this;
  const char* d = data();
  const char* f = from.data();
  // First pass counts, so the result is built in one buffer.
  int64_t count = 0;
  for (int32_t i = 0; i + m <= n;) {
    const void* hit = memmem(d + i, static_cast<size_t>(n - i), f, static_cast<size_t>(m));
    if (hit == nullptr) break;
    count++;
    i = static_cast<int32_t>(static_cast<const char*>(hit) - d) + m;
  }
  if (count == 0) return *this;
  const int32_t lt = to.length();
  const int64_t total = n + count * (static_cast<int64_t>(lt) - m);
  if (total > largest_text) text_too_long(total);
  str r;
  if (total == 0) return r;
  r.construct_op(nullptr, static_cast<int32_t>(total), "str");
  char* out = r.buffer->data();
  const char* t = to.data();
  int32_t i = 0;
  while (i + m <= n) {
    const void* hit = memmem(d + i, static_cast<size_t>(n - i), f, static_cast<size_t>(m));
    if (hit == nullptr) break;
    const int32_t at = static_cast<int32_t>(static_cast<const char*>(hit) - d);
    memcpy(out, d + i, static_cast<size_t>(at - i));
    out += at - i;
    if (lt) memcpy(out, t, static_cast<size_t>(lt));
    out += lt;
    i = at + m;
  }
  memcpy(out, d + i, static_cast<size_t>(n - i));
  return r;
}

// ---- Byte-wise operators ----

namespace {
template <typename Op>
str bytewise(const str& a, const str& b, Op op) {
  const int32_t la = a.length(), lb = b.length();
  const int32_t n = la > lb ? la : lb;
  const int32_t both = la < lb ? la : lb;
  str r = str::str_repeat(0, n);
  if (n == 0) return r;
  char* out = r.buffer->data();
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a.data());
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b.data());
  for (int32_t i = 0; i < both; i++) out[i] = static_cast<char>(op(x[i], y[i]));
  return r;
}
}  // namespace

str operator&(const str& a, const str& b) {
  return bytewise(a, b, [](unsigned x, unsigned y) { return x & y; });
}
str operator^(const str& a, const str& b) {
  return bytewise(a, b, [](unsigned x, unsigned y) { return x ^ y; });
}
str operator|(const str& a, const str& b) {
  return bytewise(a, b, [](unsigned x, unsigned y) { return x | y; });
}

str operator!(const str& a) {
  const int32_t n = a.length();
  str r = str::str_repeat(0, n);
  if (n == 0) return r;
  char* out = r.buffer->data();
  const char* x = a.data();
  for (int32_t i = 0; i < n; i++) out[i] = x[i] == 0 ? 1 : 0;
  return r;
}

void str::xor_pad(int32_t value, int32_t n) {
  const int32_t len = length();
  if (len < n) {
    writable(n - len);
    memset(buffer->data() + start + len, 0, static_cast<size_t>(n - len));
  } else {
    writable(0);
  }
  if (n <= 0 || buffer == nullptr) return;
  char* d = buffer->data() + start;
  const char v = static_cast<char>(value & 0xff);
  for (int32_t i = 0; i < n; i++) d[i] = static_cast<char>(d[i] ^ v);
}

// ---- Paths ----

str str::forward_slashes() const {
  const int32_t n = length();
  const char* d = data();
  if (n == 0 || (memchr(d, '\\', static_cast<size_t>(n)) == nullptr &&
                 memchr(d, 0, static_cast<size_t>(n)) == nullptr))
    return *this;
  str r;
  r.construct_op(nullptr, n, "str");
  char* out = r.buffer->data();
  int32_t k = 0;
  for (int32_t i = 0; i < n; i++) {
    const char c = d[i];
    if (c == 0) continue;
    out[k++] = c == '\\' ? '/' : c;
  }
  r.end = k;  // a private buffer: the dropped NULs only shorten the text
  if (k == 0) r.clear();
  return r;
}
