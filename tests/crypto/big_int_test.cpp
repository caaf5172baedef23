#include "crypto/big_int.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/encoding.h"
#include "tests/crypto/peer_process.h"
#include "tests/support/test_util.h"

namespace {

// Signed hexadecimal text: "-1f", "0".
big_int from_text(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  std::string digits = negative ? text.substr(1) : text;
  if (digits.size() % 2) digits = "0" + digits;
  const big_int v = big_int::from_bytes(from_std(peer_process::from_hex(digits)));
  return negative ? v.negate() : v;
}

std::string to_text(const big_int& v) {
  if (v.is_zero()) return "0";
  const str bytes = v.to_bytes(0);
  std::string hex = peer_process::to_hex(std::string(bytes.data(), static_cast<size_t>(bytes.length())));
  if (hex[0] == '0') hex.erase(0, 1);
  return (v.negative ? "-" : "") + hex;
}

// The magnitude's invariants: whole words, no most significant zero word,
// zero never negative.
void expect_normal(const big_int& v) {
  EXPECT_EQ(v.magnitude.length() % 4, 0);
  if (v.is_zero()) {
    EXPECT_FALSE(v.negative);
  } else {
    EXPECT_NE(v.word(v.word_count() - 1), 0u);
  }
}

TEST(BigInt, BytesConversion) {
  EXPECT_TRUE(big_int::from_bytes(str()).is_zero());
  const big_int one = big_int::from_bytes(from_std(std::string("\0\0\1", 3)));
  EXPECT_EQ(one, big_int_one);
  EXPECT_EQ(one.word_count(), 1);
  const big_int five = big_int::from_bytes(from_std("\x01\x02\x03\x04\x05"));
  ASSERT_EQ(five.word_count(), 2);
  EXPECT_EQ(five.word(0), 0x02030405u);
  EXPECT_EQ(five.word(1), 1u);
  EXPECT_EQ(to_std(five.magnitude), std::string("\x05\x04\x03\x02\x01\0\0\0", 8));

  EXPECT_TRUE(big_int().to_bytes(0).empty());
  EXPECT_EQ(to_std(big_int().to_bytes(3)), std::string(3, '\0'));
  EXPECT_EQ(to_std(big_int_one.to_bytes(32)), std::string(31, '\0') + "\x01");
  EXPECT_EQ(to_std(big_int::from_bytes(from_std("\x01\x02\x03")).to_bytes(2)), "\x01\x02\x03");
  // The sign is not written.
  EXPECT_EQ(to_std(big_int(-258).to_bytes(0)), "\x01\x02");

  const uint32_t element[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
  const big_int e = big_int::from_element(element);
  EXPECT_EQ(e.word_count(), 8);
  EXPECT_EQ(e.word(7), 8u);
  expect_normal(e);
}

TEST(BigInt, SmallIntegers) {
  EXPECT_TRUE(big_int(0).is_zero());
  EXPECT_EQ(big_int(-5).to_int(), -5);
  EXPECT_EQ(big_int(7).to_int(), 7);
  EXPECT_EQ(big_int().to_int(), 0);
  const big_int most_negative(INT32_MIN);
  EXPECT_TRUE(most_negative.negative);
  EXPECT_EQ(most_negative.word(0), 0x80000000u);
  EXPECT_EQ(most_negative.to_int(), INT32_MIN);
  EXPECT_TRUE(big_int(-5) == -5);
  EXPECT_FALSE(big_int(5) == -5);
  EXPECT_TRUE(big_int() == 0);
  EXPECT_FALSE(big_int(1) == 0);
  EXPECT_TRUE(big_int_one << 32 != 0);
}

TEST(BigInt, Queries) {
  EXPECT_TRUE(big_int().is_even());
  EXPECT_TRUE(big_int(-3).is_odd());
  EXPECT_EQ(big_int_one.bit_length(), 1);
  EXPECT_EQ(big_int().bit_length(), 0);
  const big_int two32 = big_int_one << 32;
  EXPECT_EQ(two32.bit_length(), 33);
  EXPECT_EQ(two32.bit(32), 1);
  EXPECT_EQ(two32.bit(31), 0);
  EXPECT_EQ(two32.bit(64), 0);
  EXPECT_EQ(two32.word_count(), 2);
}

TEST(BigInt, ArithmeticEdgeCases) {
  const big_int five(5), seven(7);
  const big_int d = five - five;
  EXPECT_TRUE(d.is_zero());
  EXPECT_FALSE(d.negative);
  const big_int p = big_int(-3) * big_int();
  EXPECT_TRUE(p.is_zero());
  EXPECT_FALSE(p.negative);
  EXPECT_EQ(big_int(-7) / big_int(2), big_int(-3));
  EXPECT_EQ(big_int(-7) % five, big_int(3));
  EXPECT_TRUE((big_int(-10) % five).is_zero());
  EXPECT_TRUE((big_int(10) % five).is_zero());
  EXPECT_TRUE((seven / big_int()).is_zero());
  EXPECT_TRUE((seven % big_int()).is_zero());
  EXPECT_EQ(big_int(-7) >> 1, big_int(-3));
  EXPECT_EQ(seven << 0, seven);
  EXPECT_EQ(seven >> -3, seven);

  const big_int m = from_text("f123456789abcdef0123456789abcdef0000000000000001");
  EXPECT_TRUE((m % m).is_zero());
  EXPECT_TRUE(((m << 64) % m).is_zero());
  EXPECT_EQ(m / m, big_int_one);
  EXPECT_EQ((big_int_one << 64) / (big_int_one << 32), big_int_one << 32);

  big_int acc(10);
  const big_int before = acc;
  acc += seven;
  EXPECT_EQ(acc, big_int(17));
  EXPECT_EQ(before, big_int(10));
  acc -= big_int(20);
  EXPECT_EQ(acc, big_int(-3));
  EXPECT_EQ(acc.abs(), big_int(3));
  EXPECT_EQ(acc.negate(), big_int(3));
  EXPECT_TRUE(big_int().negate() == 0);
  EXPECT_FALSE(big_int().negate().negative);
}

TEST(BigInt, Ordering) {
  const big_int a(-4), b(-4), c(3), big = big_int_one << 40;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(a > b);
  EXPECT_TRUE(a <= b);
  EXPECT_TRUE(a >= b);
  EXPECT_TRUE(a < c);
  EXPECT_TRUE(big.negate() < a);
  EXPECT_TRUE(c < big);
  EXPECT_TRUE(big_int() < c);
  EXPECT_TRUE(a < big_int());
}

TEST(BigInt, ModularEdgeCases) {
  const big_int m(497);
  EXPECT_EQ(mod_exp(big_int(4), big_int(13), m), big_int(445));
  EXPECT_EQ(mod_exp(big_int(123), big_int(), m), big_int_one);
  EXPECT_EQ(mod_exp(big_int(123), big_int(), big_int()), big_int_one);
  EXPECT_TRUE(mod_exp(big_int(123), big_int(5), big_int_one).is_zero());
  EXPECT_EQ(mod_exp(big_int(-2), big_int(3), big_int(11)), big_int(3));
  EXPECT_EQ(mod_exp(big_int(3), big_int(5), big_int(16)), big_int(3));

  EXPECT_EQ(mod_inverse(big_int(3), big_int(11)), big_int(4));
  EXPECT_EQ(mod_inverse(big_int(-3), big_int(11)), big_int(-4));
  EXPECT_TRUE(mod_inverse(big_int(), big_int(11)).is_zero());
  EXPECT_TRUE(mod_inverse(big_int(6), big_int(9)).is_zero());
  EXPECT_EQ(mod_inverse(big_int(3), big_int(10)), big_int(7));
  EXPECT_EQ(mod_inverse(big_int(17), big_int(24)), big_int(-7));
  EXPECT_TRUE(mod_inverse(big_int(4), big_int(10)).is_zero());
  EXPECT_TRUE(mod_inverse(big_int(3), big_int()).is_zero());
  EXPECT_TRUE(mod_inverse(big_int(3), big_int(-11)).is_zero());
}

// Random operands of many shapes: carries through runs of all-ones words,
// single top bits, small top words that stress the division's normalisation.
class value_source {
 public:
  explicit value_source(uint64_t seed) : rng_(seed) {}

  uint32_t word() { return static_cast<uint32_t>(rng_()); }
  int below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

  big_int value(int max_words, bool allow_negative) {
    const int n = below(max_words + 1);
    std::vector<uint32_t> w(static_cast<size_t>(n));
    const int shape = below(6);
    for (int i = 0; i < n; ++i) {
      switch (shape) {
        case 0: w[i] = 0xffffffffu; break;
        case 1: w[i] = i == n - 1 ? 0x80000000u : 0; break;
        case 2: w[i] = i == n - 1 ? 1 + word() % 3 : word(); break;
        case 3: w[i] = below(4) == 0 ? 0 : word(); break;
        default: w[i] = word(); break;
      }
    }
    std::string bytes;
    for (int i = n - 1; i >= 0; --i)
      for (int b = 3; b >= 0; --b) bytes.push_back(static_cast<char>(w[i] >> (8 * b)));
    big_int v = big_int::from_bytes(from_std(bytes));
    if (allow_negative && below(3) == 0) v = v.negate();
    return v;
  }

 private:
  std::mt19937_64 rng_;
};

const char* const python_reference = R"PY(
import sys
def inv_odd(a, m):
    u = m; v = abs(a)
    if v == 0: return 0
    x, y, A, B = u, v, 0, 1
    while x:
        while x % 2 == 0:
            x //= 2
            if A % 2: A -= u
            A //= 2
        while y % 2 == 0:
            y //= 2
            if B % 2: B -= u
            B //= 2
        if x >= y: x -= y; A -= B
        else: y -= x; B -= A
    if y != 1: return 0
    while B < 0: B += u
    return -B if a < 0 else B
def inv_even(a, m):
    u = abs(a); v = m
    if u % 2 == 0 and v % 2 == 0: return 0
    x, y, A, B, C, D = u, v, 1, 0, 0, 1
    while x:
        while x and x % 2 == 0:
            x //= 2
            if A % 2 or B % 2: A += v; B -= u
            A //= 2; B //= 2
        while y and y % 2 == 0:
            y //= 2
            if C % 2 or D % 2: C += v; D -= u
            C //= 2; D //= 2
        if x >= y: x -= y; A -= C; B -= D
        else: y -= x; C -= A; D -= B
    return C if y == 1 else 0
def sgn(v, like): return -v if like < 0 else v
def t(v): return ('-' if v < 0 else '') + format(abs(v), 'x')
for line in open(sys.argv[1]):
    f = line.split(); op = f[0]; v = [int(x, 16) for x in f[1:]]
    a = v[0]; b = v[1] if len(v) > 1 else 0
    if op == 'add': r = a + b
    elif op == 'sub': r = a - b
    elif op == 'mul': r = a * b
    elif op == 'div': r = 0 if b == 0 else (-1 if (a < 0) != (b < 0) else 1) * (abs(a) // abs(b))
    elif op == 'mod': r = 0 if b == 0 else a % b
    elif op == 'shl': r = a if b <= 0 else sgn(abs(a) << b, a)
    elif op == 'shr': r = a if b <= 0 else sgn(abs(a) >> b, a)
    elif op == 'cmp': r = (a < b) * 4 + (a == b) * 2 + (a <= b)
    elif op == 'exp': r = 1 if b == 0 else pow(a, abs(b), v[2])
    elif op == 'inv':
        r = inv_odd(a, b) if b % 2 else inv_even(a, b)
        if r != 0 and (r * (a if b % 2 else abs(a)) - 1) % b != 0: r = 'BAD'
        if r == 0 and b > 1 and a % b != 0:
            import math
            if math.gcd(a, b) == 1: r = 'MISSED'
    print(r if isinstance(r, str) else t(r))
)PY";

struct random_case {
  std::string op;
  big_int a, b, c;
};

// Runs every case through python's integers; returns the expected texts.
std::vector<std::string> python_results(const std::vector<random_case>& cases) {
  std::vector<std::string> expected;
  temp_dir dir("crypto_peer_");
  if (dir.path().empty()) return expected;
  std::string input;
  for (const random_case& c : cases) {
    input += c.op + " " + to_text(c.a) + " " + to_text(c.b);
    if (c.op == "exp") input += " " + to_text(c.c);
    input += "\n";
  }
  write_file_text(dir.file("cases.txt"), input);
  write_file_text(dir.file("ref.py"), python_reference);
  const std::string out = peer_process::run("python3 " + dir.file("ref.py") + " " + dir.file("cases.txt"));
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    expected.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return expected;
}

std::string compute(const random_case& c) {
  if (c.op == "add") return to_text(c.a + c.b);
  if (c.op == "sub") return to_text(c.a - c.b);
  if (c.op == "mul") return to_text(c.a * c.b);
  if (c.op == "div") return to_text(c.a / c.b);
  if (c.op == "mod") return to_text(c.a % c.b);
  if (c.op == "shl") return to_text(c.a << c.b.to_int());
  if (c.op == "shr") return to_text(c.a >> c.b.to_int());
  if (c.op == "exp") return to_text(mod_exp(c.a, c.b, c.c));
  if (c.op == "inv") return to_text(mod_inverse(c.a, c.b));
  if (c.op == "cmp") {
    const int r = (c.a < c.b) * 4 + (c.a == c.b) * 2 + (c.a <= c.b);
    // The other operators must agree with these three.
    EXPECT_EQ(c.a > c.b, c.b < c.a);
    EXPECT_EQ(c.a >= c.b, !(c.a < c.b));
    EXPECT_EQ(c.a != c.b, !(c.a == c.b));
    return std::to_string(r);
  }
  return "?";
}

TEST(BigInt, MatchesPythonIntegers) {
  if (!peer_process::on_path("python3")) GTEST_SKIP() << "python3 not available";
  value_source src(20240611);
  std::vector<random_case> cases;
  for (int i = 0; i < 3000; ++i) {
    const big_int a = src.value(40, true);
    big_int b = src.value(src.below(3) == 0 ? 45 : 12, true);
    if (src.below(10) == 0) b = a;  // equal operands
    cases.push_back({"add", a, b, {}});
    cases.push_back({"sub", a, b, {}});
    cases.push_back({"mul", a, b, {}});
    cases.push_back({"div", a, b, {}});
    cases.push_back({"cmp", a, b, {}});
    big_int m = b.abs();
    cases.push_back({"mod", a, m, {}});
    cases.push_back({"mod", a * m + big_int(src.below(3)) * big_int(src.below(2) ? 1 : -1), m, {}});
    cases.push_back({"shl", a, big_int(src.below(200) - 10), {}});
    cases.push_back({"shr", a, big_int(src.below(200) - 10), {}});
  }
  // Quotient digit estimates that are one too large and need the add-back
  // step of the long division.
  const char* const add_back[][2] = {
      {"7fffffff800000000000000000000000", "800000000000000000000001"},
      {"800000000000fffe0000000000000000", "80000000ffffffff"},
      {"7fffffff800000000000000000000000000000000000000000", "800000000000000000000001"},
      {"ffffffffffffffff00000000000000000000000000000000", "ffffffffffffffff0000000000000001"},
  };
  for (const auto& pair : add_back) {
    cases.push_back({"div", from_text(pair[0]), from_text(pair[1]), {}});
    cases.push_back({"mod", from_text(pair[0]), from_text(pair[1]), {}});
  }
  for (int i = 0; i < 400; ++i) {
    const int words = 1 + src.below(src.below(4) == 0 ? 64 : 16);
    big_int m = src.value(words, false);
    if (m.is_zero()) m = big_int(src.below(50) + 2);
    if (src.below(4) != 0 && m.is_even()) m = m + big_int_one;
    big_int e = src.value(src.below(2) ? words : 2, true);
    if (src.below(10) == 0) e = big_int();
    cases.push_back({"exp", src.value(2 * words, true), e, m});
    cases.push_back({"exp", m - big_int_one, e, m});  // x = -1 mod m
    cases.push_back({"inv", src.value(words + 1, true), m, {}});
    const big_int a = src.value(words, false) % m;
    cases.push_back({"inv", a.is_zero() ? big_int_one : a, m, {}});
  }
  // The limb counts of 3072- and 4096-bit moduli and of their halves.
  for (int words : {24, 48, 96, 128, 96, 128}) {
    const big_int m = src.value(words, false) + (big_int_one << (32 * words - 1)) + big_int_one;
    cases.push_back({"exp", src.value(words + 3, true), src.value(words, false), m});
  }
  // Many small inversions: the unreduced results of the odd-modulus method
  // (m or more) are rare.
  for (int i = 0; i < 3000; ++i) {
    big_int m = src.value(1 + src.below(4), false);
    if (m.is_zero()) m = big_int(3);
    cases.push_back({"inv", src.value(4, true), src.below(5) ? (m.is_even() ? m + big_int_one : m) : m, {}});
  }
  const std::vector<std::string> expected = python_results(cases);
  ASSERT_EQ(expected.size(), cases.size());
  int failures = 0;
  for (size_t i = 0; i < cases.size() && failures < 20; ++i) {
    const random_case& c = cases[i];
    const std::string got = compute(c);
    if (got != expected[i]) {
      ++failures;
      ADD_FAILURE() << c.op << " " << to_text(c.a) << " " << to_text(c.b) << " " << to_text(c.c)
                    << "\n  got      " << got << "\n  expected " << expected[i];
    }
  }
}

TEST(BigInt, ResultsAreNormal) {
  value_source src(77);
  for (int i = 0; i < 500; ++i) {
    const big_int a = src.value(10, true), b = src.value(10, true);
    expect_normal(a + b);
    expect_normal(a - b);
    expect_normal(a * b);
    expect_normal(a / b);
    expect_normal(a % b.abs());
    expect_normal(a >> src.below(300));
    expect_normal(a << src.below(70));
    expect_normal(a - a);
    EXPECT_EQ(big_int::from_bytes(a.to_bytes(src.below(50))), a.abs());
  }
}

}  // namespace
