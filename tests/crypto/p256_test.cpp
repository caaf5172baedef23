// P-256 field and point arithmetic: the word-array element helpers against
// big_int, the curve's edge cases, and scalar multiplication against an
// independent affine implementation in python3.
#include "crypto/p256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/big_int.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "tests/crypto/peer_process.h"
#include "tests/crypto/tls_log_capture.h"

namespace {

const char* const hex_p = "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
const char* const hex_n = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
const char* const hex_gx = "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296";
const char* const hex_gy = "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";

std::string std_of(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }
str unhex(const std::string& h) { return hex_decode(str(h.c_str())); }
big_int int_of(const std::string& h) { return big_int::from_bytes(unhex(h)); }
p256_element elem(const std::string& h) { return p256_element_from_bytes(unhex(h)); }
big_int int_of_elem(const p256_element& e) { return big_int::from_element(e.word); }
std::string hex32(const big_int& v) { return std_of(hex_encode(v.to_bytes(32), false)); }
std::string hex_elem(const p256_element& e) { return hex32(int_of_elem(e)); }

// Affine coordinates as hex, or "inf" for Z = 0.
std::string affine_text(const p256_point& p) {
  if (int_of_elem(p.z).is_zero()) return "inf";
  return hex_elem(p.x) + " " + hex_elem(p.y);
}

p256_element elem_of_int(const big_int& v) { return p256_element_from_int(v); }

class P256Test : public ::testing::Test {
 protected:
  void SetUp() override { p256_load_curve(curve_, 0); }
  p256_curve curve_;
  p256_state state_;
  const big_int p_ = int_of(hex_p);
  const big_int n_ = int_of(hex_n);
};

TEST_F(P256Test, ElementFromBytes) {
  struct row {
    std::string hex;
    std::vector<uint32_t> words;  // words 0..8
  };
  const std::string zeros32(64, '0');
  const std::vector<row> rows = {
      {"", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"01020304", {0x01020304, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"0102030405", {0x02030405, 0, 0, 0, 0, 0, 0, 0, 0}},  // the lone front byte is skipped
      {"01" + zeros32, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"01020304" + zeros32, {0, 0, 0, 0, 0, 0, 0, 0, 0x01020304}},
      {"ff01020304" + zeros32, {0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 37 bytes: no word 8
      // 31 bytes: the last 28 form words 0..6.
      {"0a0b0c" + std::string(56, '1'),
       {0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.hex);
    const p256_element e = elem(r.hex);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(e.word[i], r.words[static_cast<size_t>(i)]) << i;
    for (int i = 9; i < 16; ++i) EXPECT_EQ(e.word[i], 0u);
  }
  p256_element e;
  e.word[12] = 7;
  p256_element_set(e, 0x1234);
  EXPECT_EQ(e.word[0], 0x1234u);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(e.word[i], 0u);
  // Words above 8 of a big integer are dropped.
  const big_int wide = (big_int(5) << 288) + int_of("0102030405060708090a");
  const p256_element from_int = elem_of_int(wide);
  EXPECT_EQ(hex_elem(from_int), hex32(int_of("0102030405060708090a")));
  EXPECT_EQ(from_int.word[8], 0u);
}

TEST_F(P256Test, LoadedCurve) {
  EXPECT_EQ(hex_elem(curve_.prime), hex_p);
  EXPECT_EQ(hex_elem(curve_.order), hex_n);
  EXPECT_EQ(hex_elem(curve_.base_point.x), hex_gx);
  EXPECT_EQ(hex_elem(curve_.base_point.y), hex_gy);
  EXPECT_EQ(int_of_elem(curve_.base_point.z), big_int(1));
  EXPECT_EQ(int_of_elem(curve_.coeff_a), p_ - big_int(3));
  EXPECT_EQ(int_of_elem(curve_.twice_prime), p_ + p_);
  EXPECT_EQ(curve_.twice_prime.word[8], 1u);
  EXPECT_EQ(curve_.prime_int, p_);
  EXPECT_EQ(curve_.order_int, n_);
  p256_curve again = curve_;
  p256_load_curve(again, 0);
  p256_load_curve(again, 1);  // another kind changes nothing
  EXPECT_TRUE(p256_equal(again.coeff_b, curve_.coeff_b));
  p256_curve fresh;
  p256_load_curve(fresh, 7);
  EXPECT_TRUE(int_of_elem(fresh.prime).is_zero());
  EXPECT_TRUE(int_of_elem(fresh.base_point.z) == big_int(1));
}

TEST_F(P256Test, FieldEdgeCases) {
  const p256_element p_minus_1 = elem_of_int(p_ - big_int(1));
  EXPECT_EQ(int_of_elem(p256_reduce(curve_, p256_mul(p_minus_1, p_minus_1))), big_int(1));
  EXPECT_TRUE(int_of_elem(p256_reduce(curve_, p256_mul(p_minus_1, p256_element()))).is_zero());
  p256_element three, five;
  p256_element_set(three, 3);
  p256_element_set(five, 5);
  EXPECT_EQ(int_of_elem(p256_sub(three, five, curve_.prime)), p_ - big_int(2));
  EXPECT_TRUE(int_of_elem(p256_sub(five, five, curve_.prime)).is_zero());
  EXPECT_EQ(int_of_elem(p256_sub(curve_.twice_prime, three, curve_.prime)), p_ - big_int(3));
  p256_element x = p256_add(curve_.twice_prime, five);
  EXPECT_EQ(x.word[8], 1u);
  p256_normalize(x, curve_.prime);
  EXPECT_TRUE(p256_equal(x, five));
  EXPECT_FALSE(p256_equal(x, three));
  // Halving an odd value after adding p gives its half modulo p.
  const big_int odd = int_of("123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef1");
  p256_element h = p256_add(elem_of_int(odd), curve_.prime);
  p256_halve(h);
  EXPECT_EQ((int_of_elem(h) + int_of_elem(h)) % p_, odd);
  p256_element top;
  top.word[15] = 1;
  top.word[1] = 3;
  p256_halve(top);
  EXPECT_EQ(top.word[14], 0x80000000u);
  EXPECT_EQ(top.word[1], 1u);
  EXPECT_EQ(top.word[0], 0x80000000u);
  EXPECT_EQ(top.word[15], 0u);
}

// Random full-width operands, some of them above p, against big_int.
TEST_F(P256Test, FieldMatchesBigInt) {
  for (int i = 0; i < 300; ++i) {
    str a_bytes = random_bytes(32), b_bytes = random_bytes(32);
    if (i % 3 == 0) a_bytes.set_at(0, static_cast<char>(0xff));
    const big_int a = big_int::from_bytes(a_bytes), b = big_int::from_bytes(b_bytes);
    SCOPED_TRACE(std_of(hex_encode(a_bytes, false)) + " " + std_of(hex_encode(b_bytes, false)));
    const p256_element ea = elem_of_int(a), eb = elem_of_int(b);
    const p256_element product = p256_mul(ea, eb);
    big_int full;
    for (int w = 15; w >= 0; --w)
      full = (full << 32) + big_int::from_bytes(uint_to_bytes_be(product.word[w], 4));
    ASSERT_EQ(full, a * b);
    ASSERT_EQ(int_of_elem(p256_reduce(curve_, product)), (a * b) % p_);
    // Subtraction of 9-word operands modulo p.
    const p256_element sa = p256_add(ea, eb), sb = p256_add(eb, curve_.prime);
    ASSERT_EQ(int_of_elem(p256_sub(sa, sb, curve_.prime)), ((a + b) - (b + p_)) % p_);
    ASSERT_EQ(int_of_elem(p256_sub(sb, sa, curve_.prime)), ((b + p_) - (a + b)) % p_);
  }
}

TEST_F(P256Test, PointEdgeCases) {
  const p256_point g = curve_.base_point;
  EXPECT_EQ(affine_text(p256_scalar_mul(curve_, big_int(1), g)), affine_text(g));
  const p256_point minus_g = p256_scalar_mul(curve_, n_ - big_int(1), g);
  EXPECT_EQ(hex_elem(minus_g.x), hex_gx);
  EXPECT_EQ(int_of_elem(minus_g.y), p_ - int_of(hex_gy));
  p256_point doubled = p256_double(curve_, g);
  p256_to_affine(curve_, doubled);
  EXPECT_EQ(affine_text(p256_scalar_mul(curve_, big_int(2), g)), affine_text(doubled));
  EXPECT_EQ(int_of_elem(doubled.z), big_int(1));

  const p256_point zero = p256_scalar_mul(curve_, big_int(), g);
  EXPECT_TRUE(int_of_elem(zero.x).is_zero());
  EXPECT_TRUE(int_of_elem(zero.y).is_zero());
  EXPECT_EQ(int_of_elem(zero.z), big_int(1));
  EXPECT_FALSE(p256_on_curve(state_, zero));

  EXPECT_TRUE(p256_on_curve(state_, g));
  EXPECT_TRUE(p256_on_curve(state_, minus_g));
  p256_point off = g;
  off.y = elem_of_int(int_of(hex_gy) + big_int(1));
  EXPECT_FALSE(p256_on_curve(state_, off));
  // (0, y0) lies on the curve; the same x written as p does not count.
  const big_int y0 = int_of("66485c780e2f83d72433bd5d84a06bb6541c2af31dae871728bf856a174f93f4");
  p256_point x_zero;
  x_zero.y = elem_of_int(y0);
  EXPECT_TRUE(p256_on_curve(state_, x_zero));
  p256_point x_alias = x_zero;
  x_alias.x = elem_of_int(p_);
  EXPECT_FALSE(p256_on_curve(state_, x_alias));
  p256_point at_infinity = g;
  p256_element_set(at_infinity.z, 0);
  EXPECT_FALSE(p256_on_curve(state_, at_infinity));
}

TEST_F(P256Test, AdditionOfEqualAndOppositePoints) {
  const p256_point g = curve_.base_point;
  p256_point twice = p256_add_points(curve_, g, g);
  p256_point doubled = p256_double(curve_, g);
  p256_to_affine(curve_, twice);
  p256_to_affine(curve_, doubled);
  EXPECT_EQ(affine_text(twice), affine_text(doubled));

  const p256_point minus_g = p256_scalar_mul(curve_, n_ - big_int(1), g);
  const p256_point none = p256_add_points(curve_, g, minus_g);
  EXPECT_EQ(affine_text(none), "inf");
  EXPECT_EQ(int_of_elem(none.x), big_int(1));
  EXPECT_EQ(int_of_elem(none.y), big_int(1));
  EXPECT_EQ(affine_text(p256_add_points(curve_, g, none)), affine_text(g));
  EXPECT_EQ(affine_text(p256_add_points(curve_, none, g)), affine_text(g));
  EXPECT_EQ(affine_text(p256_double(curve_, none)), "inf");

  // Jacobian operands with Z != 1, equal as points but not as triples.
  p256_point two_g = p256_double(curve_, g);
  p256_point sum = p256_add_points(curve_, two_g, g);
  p256_to_affine(curve_, sum);
  EXPECT_EQ(affine_text(sum), affine_text(p256_scalar_mul(curve_, big_int(3), g)));
  p256_point four = p256_add_points(curve_, two_g, p256_scalar_mul(curve_, big_int(2), g));
  p256_to_affine(curve_, four);
  EXPECT_EQ(affine_text(four), affine_text(p256_scalar_mul(curve_, big_int(4), g)));
}

TEST_F(P256Test, DecodePointIgnoresFormatByte) {
  const str body = unhex(std::string(hex_gx) + hex_gy);
  const p256_point a = p256_decode_point(str("\x04") + body);
  const p256_point b = p256_decode_point(str("\x07") + body);
  EXPECT_EQ(affine_text(a), affine_text(b));
  EXPECT_EQ(hex_elem(a.x), hex_gx);
  EXPECT_EQ(hex_elem(a.y), hex_gy);
  EXPECT_EQ(int_of_elem(a.z), big_int(1));
  const p256_point short_point = p256_decode_point(str("\x04") + body.left(40));
  EXPECT_EQ(hex_elem(short_point.x), hex_gx);
  // Y has 8 bytes: words 0 and 1 only.
  EXPECT_EQ(int_of_elem(short_point.y), big_int::from_bytes(body.substr(32, 8)));
}

// Affine arithmetic in python3, independent of ours: each input line is
// "k x y" in hex; each output line the affine k·(x, y) or "inf".
const char* const python_curve =
    "import sys\n"
    "p=2**256-2**224+2**192+2**96-1\n"
    "def add(P,Q):\n"
    "  if P is None: return Q\n"
    "  if Q is None: return P\n"
    "  if P[0]==Q[0]:\n"
    "    if (P[1]+Q[1])%p==0: return None\n"
    "    l=(3*P[0]*P[0]-3)*pow(2*P[1],-1,p)%p\n"
    "  else: l=(Q[1]-P[1])*pow(Q[0]-P[0],-1,p)%p\n"
    "  x=(l*l-P[0]-Q[0])%p\n"
    "  return (x,(l*(P[0]-x)-P[1])%p)\n"
    "def mul(k,P):\n"
    "  R=None\n"
    "  while k:\n"
    "    if k&1: R=add(R,P)\n"
    "    P=add(P,P); k>>=1\n"
    "  return R\n"
    "for line in sys.stdin:\n"
    "  k,x,y=(int(t,16) for t in line.split())\n"
    "  R=mul(k,(x,y))\n"
    "  print('inf' if R is None else '%064x %064x'%R)\n";

TEST_F(P256Test, ScalarMultiplicationMatchesPython) {
  if (!peer_process::on_path("python3")) GTEST_SKIP() << "python3 not found";
  temp_dir dir("crypto_peer_");
  ASSERT_FALSE(dir.path().empty());
  ASSERT_TRUE(write_file_text(dir.file("curve.py"), python_curve));
  // A second base: a random multiple of G.
  const p256_point q = p256_scalar_mul(curve_, big_int::from_bytes(random_bytes(32)), curve_.base_point);
  struct job {
    big_int k;
    p256_point point;
  };
  std::vector<job> jobs;
  const std::vector<big_int> fixed = {
      big_int(1), big_int(2), big_int(3), big_int(16), big_int(17), big_int(31), big_int(32),
      n_ - big_int(2), n_ + big_int(1), n_ + big_int(33),
      (big_int(1) << 256) - big_int(1),  // above n, still 256 bits
      (big_int(1) << 300) + big_int(7),  // wider than 256 bits
      int_of("7d7dc5f71eb29ddaf80d6214632eeae03d9058af1fb6d22ed80badb62bc1a534")};
  for (const big_int& k : fixed) {
    jobs.push_back({k, curve_.base_point});
    jobs.push_back({k, q});
  }
  for (int i = 0; i < 24; ++i) {
    str bytes = random_bytes(32);
    if (i % 4 == 1) bytes = bytes.right(5);  // short scalars
    jobs.push_back({big_int::from_bytes(bytes), i % 2 ? q : curve_.base_point});
  }
  std::string input, expected;
  for (const job& j : jobs) {
    input += std_of(hex_encode(j.k.to_bytes(1), false)) + " " + hex_elem(j.point.x) + " " +
             hex_elem(j.point.y) + "\n";
    expected += affine_text(p256_scalar_mul(curve_, j.k, j.point)) + "\n";
  }
  ASSERT_TRUE(write_file_text(dir.file("in.txt"), input));
  int status = 0;
  const std::string out =
      peer_process::run("python3 '" + dir.file("curve.py") + "' < '" + dir.file("in.txt") + "'", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(out, expected);
}

TEST_F(P256Test, KnownMultipleOfG) {
  // NIST CAVS ECC CDH vector (P-256, count 0): dIUT and QIUT.
  const p256_point q = p256_scalar_mul(
      curve_, int_of("7d7dc5f71eb29ddaf80d6214632eeae03d9058af1fb6d22ed80badb62bc1a534"), curve_.base_point);
  EXPECT_EQ(hex_elem(q.x), "ead218590119e8876b29146ff89ca61770c4edbbf97d38ce385ed281d8a6b230");
  EXPECT_EQ(hex_elem(q.y), "28af61281fd35e2fa7002523acc85a429cb06ee6648325389f59edfce1405141");
  EXPECT_TRUE(p256_on_curve(state_, q));
}

// The TLS log (level 5 and above) with a loaded curve.
class P256LogTest : public TlsLogTest {
 protected:
  void SetUp() override {
    TlsLogTest::SetUp();
    p256_load_curve(curve_, 0);
  }
  p256_curve curve_;
  const big_int n_ = int_of(hex_n);
};

TEST_F(P256LogTest, MultipleOfOrderIsInfinity) {
  const p256_point r = p256_scalar_mul(curve_, n_, curve_.base_point);
  EXPECT_EQ(int_of_elem(r.x), big_int(1));
  EXPECT_EQ(int_of_elem(r.y), big_int(1));
  EXPECT_TRUE(int_of_elem(r.z).is_zero());
  EXPECT_EQ(log_texts(), std::vector<std::string>{"Cannot affinify the point at infinity\n"});
  reset_log();
  p256_point copy = r;
  p256_to_affine(curve_, copy);
  EXPECT_EQ(affine_text(copy), "inf");
  EXPECT_EQ(int_of_elem(copy.x), big_int(1));
  EXPECT_EQ(log_texts(), std::vector<std::string>{"Cannot affinify the point at infinity\n"});
}

}  // namespace
