// ECDH and ECDSA on P-256: published vectors (NIST CAVS ECC CDH, RFC 6979
// A.2.5), openssl as the peer for key agreement and signatures in both
// directions, the awkward points of verification (u1·G equal to or opposite
// u2·Q, a zero digest) and hostile signature encodings.
#include "crypto/ecdsa.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/big_int.h"
#include "crypto/digest.h"
#include "crypto/p256.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "tests/crypto/peer_process.h"
#include "tests/support/test_util.h"
#include "tests/crypto/tls_log_capture.h"

namespace {

const char* const hex_n = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
const char* const hex_p = "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
const char* const hex_g =
    "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
    "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";

// RFC 6979, A.2.5: the P-256 key and the SHA-256 signatures of "sample" and "test".
const char* const rfc_private = "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721";
const char* const rfc_public =
    "0460fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
    "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299";
struct rfc_vector {
  const char* message;
  const char* k;
  const char* r;
  const char* s;
};
const rfc_vector rfc_vectors[] = {
    {"sample", "a6e3c57dd01abe90086538398355dd4c3b17aa873382b0f24d6129493d8aad60",
     "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716",
     "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8"},
    {"test", "d16b6ae827f17175e040871a1c7ec3500192c4c92677336ec2537acaee0008e0",
     "f1abb023518351cd71d881567b1ea663ed3efcf6c5132b354f28d3b0b7d38367",
     "019f4113742a2b14bd25926b49c649155f267e60d3814b4c0cc84250e46f0083"},
};

std::string std_of(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }
str unhex(const std::string& h) { return hex_decode(str(h.c_str())); }
std::string hex_of(const str& s) { return std_of(hex_encode(s, false)); }
big_int int_of(const std::string& h) { return big_int::from_bytes(unhex(h)); }

str minimal(const big_int& v) { return v.to_bytes(0); }

// DER INTEGER of minimal non-negative bytes.
str der_int(const str& v) {
  str out = str("\x02", 1);
  const bool pad = v.empty() || (v.at(0) & 0x80);
  out.append_char(static_cast<char>(v.length() + (pad ? 1 : 0)));
  if (pad) out.append_char(0);
  return out + v;
}

str der_seq(const str& body) {
  str out = str("\x30", 1);
  out.append_char(static_cast<char>(body.length()));
  return out + body;
}

str der_sig(const big_int& r, const big_int& s) { return der_seq(der_int(minimal(r)) + der_int(minimal(s))); }

p256_state signing_state(const std::string& private_hex) {
  p256_state state;
  p256_load_curve(state.curve_params, 0);
  state.sign_private = int_of(private_hex);
  return state;
}

// The public point 04 ‖ X ‖ Y of a private scalar.
str public_of(const big_int& d) {
  p256_state state;
  p256_load_curve(state.curve_params, 0);
  state.ecdh_public = p256_scalar_mul(state.curve_params, d, state.curve_params.base_point);
  return ecdh_public_key(state);
}

bool verify(const str& pub, const str& digest, const str& sig) {
  p256_state fresh;
  return ecdsa_verify(fresh, pub, digest, sig);
}

class EcdsaTest : public ::testing::Test {
 protected:
  const big_int n_ = int_of(hex_n);
  const big_int p_ = int_of(hex_p);
};

TEST_F(EcdsaTest, GeneratedKeysAgree) {
  p256_state a, b;
  ASSERT_TRUE(ecdh_generate_key(a));
  ASSERT_TRUE(ecdh_generate_key(b));
  const str pa = ecdh_public_key(a), pb = ecdh_public_key(b);
  ASSERT_EQ(pa.length(), 65);
  EXPECT_EQ(pa.at(0), 0x04);
  EXPECT_TRUE(p256_on_curve(a, p256_decode_point(pa)));
  EXPECT_TRUE(a.ecdh_private < n_);
  EXPECT_EQ(pa, public_of(a.ecdh_private));
  const str s1 = ecdh_shared_secret(a, pb), s2 = ecdh_shared_secret(b, pa);
  EXPECT_EQ(s1.length(), 32);
  EXPECT_EQ(s1, s2);
  // A new draw replaces the pair.
  ASSERT_TRUE(ecdh_generate_key(a));
  EXPECT_NE(ecdh_public_key(a), pa);
}

TEST_F(EcdsaTest, NistSharedSecretVector) {
  // NIST CAVS ECC CDH primitive, P-256, count 0.
  p256_state state;
  ASSERT_TRUE(ecdh_generate_key(state));
  state.ecdh_private = int_of("7d7dc5f71eb29ddaf80d6214632eeae03d9058af1fb6d22ed80badb62bc1a534");
  const str peer = unhex(
      "04700c48f77f56584c5cc632ca65640db91b6bacce3a4df6b42ce7cc838833d287"
      "db71e509e3fd9b060ddb20ba5c51dcc5948d46fbf640dfe0441782cab85fa4ac");
  EXPECT_EQ(hex_of(ecdh_shared_secret(state, peer)),
            "46fc62106420ff012e54a434fbdd2d25ccc5852060561e68040dd7778997bd7b");
}

TEST_F(EcdsaTest, ShortSharedSecretKeepsLeadingZeros) {
  p256_state a, b;
  ASSERT_TRUE(ecdh_generate_key(a));
  const str pa = ecdh_public_key(a);
  bool found = false;
  for (int i = 0; i < 5000 && !found; ++i) {
    ASSERT_TRUE(ecdh_generate_key(b));
    const str secret = ecdh_shared_secret(b, pa);
    ASSERT_EQ(secret.length(), 32);
    if (secret.at(0) != 0) continue;
    found = true;
    EXPECT_EQ(ecdh_shared_secret(a, ecdh_public_key(b)), secret);
  }
  EXPECT_TRUE(found);
}

TEST_F(EcdsaTest, PeerPointsOffTheCurveAreRefused) {
  p256_state state;
  ASSERT_TRUE(ecdh_generate_key(state));
  const str g = unhex(hex_g);
  const str y0 = unhex("66485c780e2f83d72433bd5d84a06bb6541c2af31dae871728bf856a174f93f4");
  str g_off = g;
  g_off.set_at(64, static_cast<char>(g.at(64) ^ 1));
  const struct {
    const char* name;
    str point;
    bool accepted;
  } rows[] = {
      {"G", g, true},
      {"x = 0 lies on the curve", str("\x04", 1) + str::str_repeat(0, 32) + y0, true},
      {"x = 0 written as p", str("\x04", 1) + unhex(hex_p) + y0, false},
      {"y changed", g_off, false},
      {"empty", str(), false},
      {"64 bytes", g.left(64), false},
      {"66 bytes", g + str("\x00", 1), false},
      {"(0, 0)", str("\x04", 1) + str::str_repeat(0, 64), false},
      {"all ones", str::str_repeat_uchar(0xff, 65), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const str secret = ecdh_shared_secret(state, row.point);
    EXPECT_EQ(secret.length(), row.accepted ? 32 : 0);
  }
  // The accepted point G gives the X of the own public point.
  EXPECT_EQ(ecdh_shared_secret(state, g), ecdh_public_key(state).substr(1, 32));
}

TEST_F(EcdsaTest, Rfc6979Vectors) {
  const p256_state state = signing_state(rfc_private);
  EXPECT_EQ(hex_of(public_of(state.sign_private)), rfc_public);
  for (const rfc_vector& v : rfc_vectors) {
    SCOPED_TRACE(v.message);
    const str digest = sha256_binary(str(v.message));
    str r, s;
    ASSERT_TRUE(ecdsa_sign_with_nonce(state, digest, unhex(v.k), r, s));
    EXPECT_EQ(hex_of(r), v.r);
    EXPECT_EQ(hex_of(s), std_of(hex_encode(minimal(int_of(v.s)), false)));
    const str der = der_sig(int_of(v.r), int_of(v.s));
    EXPECT_TRUE(verify(unhex(rfc_public), digest, der));
    p256_state fresh;
    EXPECT_TRUE(ecdsa_verify_raw(fresh, unhex(rfc_public), digest, unhex(std::string(v.r) + v.s)));
    EXPECT_FALSE(verify(unhex(rfc_public), sha256_binary(str("other")), der));
  }
}

TEST_F(EcdsaTest, SignAndVerify) {
  const p256_state state = signing_state(hex_of(random_bytes(32)));
  const str pub = public_of(state.sign_private);
  const str digest = sha256_binary(str("message"));
  const str a = ecdsa_sign_der(state, digest), b = ecdsa_sign_der(state, digest);
  EXPECT_NE(a, b);  // a fresh nonce each time
  EXPECT_TRUE(verify(pub, digest, a));
  EXPECT_TRUE(verify(pub, digest, b));
  str flipped = digest;
  flipped.set_at(31, static_cast<char>(digest.at(31) ^ 1));
  EXPECT_FALSE(verify(pub, flipped, a));
  // The format byte of the key is not examined.
  str other_format = pub;
  other_format.set_at(0, 0x07);
  EXPECT_TRUE(verify(other_format, digest, a));
  EXPECT_FALSE(verify(other_format, flipped, a));
  // Another key.
  EXPECT_FALSE(verify(public_of(state.sign_private + big_int(1)), digest, a));
  // The state's own fields other than the curve are left alone.
  p256_state used;
  used.sign_private = big_int(99);
  ecdsa_verify(used, pub, digest, a);
  EXPECT_EQ(used.sign_private, big_int(99));
  EXPECT_EQ(used.curve_params.order_int, n_);
}

// DER form: a zero byte in front of a value with its top bit set, none otherwise.
TEST_F(EcdsaTest, DerPadding) {
  const p256_state state = signing_state(hex_of(random_bytes(32)));
  const str pub = public_of(state.sign_private);
  const str digest = sha256_binary(str("padding"));
  bool padded = false, unpadded = false;
  for (int i = 0; i < 64 && !(padded && unpadded); ++i) {
    const str sig = ecdsa_sign_der(state, digest);
    str r, s;
    ASSERT_TRUE(ecdsa_parse_der(sig, r, s));
    EXPECT_EQ(sig, der_sig(big_int::from_bytes(r), big_int::from_bytes(s)));
    EXPECT_EQ(sig.at(1), sig.length() - 2);
    ASSERT_TRUE(verify(pub, digest, sig));
    if (r.at(0) == 0) {
      EXPECT_GE(r.at(1), 0x80);
      // An r below 2^248 (one signature in 256) is padded to fewer bytes;
      // the full-length case below is the one worth checking.
      if (r.length() != 33) continue;
      padded = true;
      // Without the zero byte the INTEGER would be negative: not DER.
      const str bare = der_seq(str("\x02\x20", 2) + r.substr(1, 32) + der_int(big_int::from_bytes(s).to_bytes(0)));
      EXPECT_FALSE(verify(pub, digest, bare));
    } else {
      unpadded = true;
      EXPECT_LT(r.at(0), 0x80);
    }
  }
  EXPECT_TRUE(padded);
  EXPECT_TRUE(unpadded);
}

// Signatures whose check meets the exceptional sums: u1·G = u2·Q needs a
// doubling, u1 = 0 starts from the point at infinity, u1·G = −u2·Q sums to
// infinity and can be no valid signature.
TEST_F(EcdsaTest, ExceptionalSumsInVerification) {
  const big_int d = big_int::from_bytes(random_bytes(32)) % n_;
  const p256_state state = signing_state(std_of(hex_encode(d.to_bytes(32), false)));
  const str pub = public_of(d);
  const str nonce = random_bytes(32);
  str r, s;
  ASSERT_TRUE(ecdsa_sign_with_nonce(state, sha256_binary(str("x")), nonce, r, s));
  const big_int r_int = big_int::from_bytes(r);

  const str equal_digest = ((r_int * d) % n_).to_bytes(32);  // e = r·d
  ASSERT_TRUE(ecdsa_sign_with_nonce(state, equal_digest, nonce, r, s));
  EXPECT_TRUE(verify(pub, equal_digest, der_sig(r_int, big_int::from_bytes(s))));

  const str zero_digest = str::str_repeat(0, 32);
  ASSERT_TRUE(ecdsa_sign_with_nonce(state, zero_digest, nonce, r, s));
  EXPECT_TRUE(verify(pub, zero_digest, der_sig(r_int, big_int::from_bytes(s))));
  EXPECT_TRUE(verify(pub, unhex(hex_n), der_sig(r_int, big_int::from_bytes(s))));  // e = n

  const str opposite_digest = ((n_ - (r_int * d) % n_) % n_).to_bytes(32);  // e = −r·d
  EXPECT_FALSE(ecdsa_sign_with_nonce(state, opposite_digest, nonce, r, s));  // s would be 0
  EXPECT_FALSE(verify(pub, opposite_digest, der_sig(r_int, big_int(12345))));
}

// A point R whose x lies in [n, p): a signature with r = x − n must verify.
// The key is made to fit: Q = (s/r)·R − (e/r)·G gives u1·G + u2·Q = R.
TEST_F(EcdsaTest, SumWithXAboveOrder) {
  p256_curve curve;
  p256_load_curve(curve, 0);
  p256_point big_r;
  big_r.x = p256_element_from_int(n_ + big_int(3));
  big_r.y = p256_element_from_bytes(unhex("484f0c0fda434ef0a808458914f328715d7a545e198ac7eee31dffe861b5d23f"));
  p256_state any;
  ASSERT_TRUE(p256_on_curve(any, big_r));
  const big_int r(3);
  const big_int s = big_int::from_bytes(random_bytes(32)) % n_;
  const str digest = random_bytes(32);
  const big_int e = big_int::from_bytes(digest) % n_;
  const big_int r_inverse = mod_inverse(r, n_) % n_;
  p256_point q = p256_add_points(curve, p256_scalar_mul(curve, (s * r_inverse) % n_, big_r),
                                 p256_scalar_mul(curve, n_ - (e * r_inverse) % n_, curve.base_point));
  p256_to_affine(curve, q);
  ASSERT_TRUE(p256_on_curve(any, q));
  const str pub = str("\x04", 1) + big_int::from_element(q.x.word).to_bytes(32) +
                  big_int::from_element(q.y.word).to_bytes(32);
  EXPECT_TRUE(verify(pub, digest, der_sig(r, s)));
  EXPECT_FALSE(verify(pub, digest, der_sig(big_int(4), s)));
}

// The TLS log down to level 8, where the comparison lines are.
class EcdsaLogTest : public TlsLogTest {
 protected:
  void SetUp() override {
    TlsLogTest::SetUp();
    set_log_level(log_cat_tls, str("8"));
  }
  // The lines so far; the log starts empty again.
  static std::vector<std::string> texts() {
    const std::vector<std::string> out = log_texts();
    reset_log();
    return out;
  }
};

TEST_F(EcdsaLogTest, ComparisonIsLogged) {
  const rfc_vector& v = rfc_vectors[1];
  const str digest = sha256_binary(str(v.message));
  const str sig = der_sig(int_of(v.r), int_of(v.s));
  ASSERT_TRUE(verify(unhex(rfc_public), digest, sig));
  EXPECT_EQ(texts(), std::vector<std::string>{std::string("EC match Px = ") + v.r + ", r = " + v.r});
  str flipped = digest;
  flipped.set_at(0, static_cast<char>(digest.at(0) ^ 0x80));
  ASSERT_FALSE(verify(unhex(rfc_public), flipped, sig));
  const std::vector<std::string> lines = texts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("EC mismatch Px = ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(std::string(", r = ") + v.r), std::string::npos) << lines[0];
  // Malformed signatures fail before the comparison, silently.
  EXPECT_FALSE(verify(unhex(rfc_public), digest, str()));
  EXPECT_FALSE(verify(unhex(rfc_public), digest, str("\x31\x00", 2)));
  EXPECT_FALSE(verify(unhex(rfc_public), digest, der_seq(der_int(str()) + der_int(unhex(v.s)))));
  EXPECT_TRUE(texts().empty());
}

// Hostile encodings, built around a valid signature: each one is refused,
// without a crash and without touching more than the signature's bytes.
TEST_F(EcdsaTest, MalformedSignaturesAreRefused) {
  const rfc_vector& v = rfc_vectors[0];
  const str pub = unhex(rfc_public);
  const str digest = sha256_binary(str(v.message));
  const big_int r = int_of(v.r), s = int_of(v.s);
  const str ri = der_int(minimal(r)), si = der_int(minimal(s));
  const str good = der_seq(ri + si);
  ASSERT_TRUE(verify(pub, digest, good));
  const str r_raw = unhex(v.r), s_raw = unhex(v.s);
  auto seq_len = [](const str& body, int length) {
    str out = str("\x30", 1);
    out.append_char(static_cast<char>(length));
    return out + body;
  };
  // der: whether the bytes are well-formed DER (the value is then refused by its range).
  const struct {
    const char* name;
    str sig;
    bool der;
  } rows[] = {
      {"empty", str(), false},
      {"tag only", str("\x30", 1), false},
      {"set instead of sequence", str("\x31", 1) + good.substr(1, 1000), false},
      {"r zero", der_seq(der_int(str()) + si), true},
      {"s zero", der_seq(ri + der_int(str())), true},
      {"r with no content byte", der_seq(str("\x02\x00", 2) + si), false},
      {"r = n", der_seq(der_int(minimal(n_)) + si), true},
      {"s = n", der_seq(ri + der_int(minimal(n_))), true},
      {"r + n", der_seq(der_int(minimal(r + n_)) + si), true},
      {"s = 2^256 - 1", der_seq(ri + der_int(str::str_repeat_uchar(0xff, 32))), true},
      {"r of 33 significant bytes", der_seq(der_int(str("\x01", 1) + r_raw) + si), true},
      {"trailing byte", good + str("\x00", 1), false},
      {"sequence length too long", seq_len(ri + si, good.length() - 1), false},
      {"sequence length too short", seq_len(ri + si, good.length() - 3), false},
      {"long-form sequence length",
       str("\x30\x81", 2) + str::str_repeat(static_cast<char>(good.length() - 2), 1) + ri + si, false},
      {"indefinite length", str("\x30\x80", 2) + ri + si + str("\x00\x00", 2), false},
      {"long-form integer length", der_seq(str("\x02\x81\x21\x00", 4) + r_raw + si), false},
      {"integer length past the end", der_seq(str("\x02\x50", 2) + r_raw.left(10)), false},
      {"non-minimal integer", der_seq(str("\x02\x22\x00\x00", 4) + r_raw + si), false},
      {"padding without need",
       der_seq(ri + str("\x02\x21\x00\x7f", 4) + s_raw.substr(1, 31)), false},
      {"negative integer", der_seq(str("\x02\x20", 2) + r_raw + si), false},
      {"third integer", der_seq(ri + si + der_int(str("\x01", 1))), false},
      {"one integer", der_seq(ri), false},
      {"bit string instead of integer", der_seq(str("\x03", 1) + ri.substr(1, 100) + si), false},
      {"truncated", good.left(good.length() - 1), false},
      {"raw form given as DER", r_raw + s_raw, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(verify(pub, digest, row.sig));
    str pr, ps;
    EXPECT_EQ(ecdsa_parse_der(row.sig, pr, ps), row.der);
  }
  // A failed parse leaves r and s alone.
  str pr = str("keep-r"), ps = str("keep-s");
  EXPECT_FALSE(ecdsa_parse_der(good + str("\x00", 1), pr, ps));
  EXPECT_EQ(std_of(pr), "keep-r");
  EXPECT_EQ(std_of(ps), "keep-s");
  ASSERT_TRUE(ecdsa_parse_der(good, pr, ps));
  EXPECT_EQ(pr, str("\x00", 1) + r_raw);  // r has its top bit set
  EXPECT_EQ(big_int::from_bytes(ps), s);
}

TEST_F(EcdsaTest, RawSignatures) {
  const rfc_vector& v = rfc_vectors[1];
  const str pub = unhex(rfc_public);
  const str digest = sha256_binary(str(v.message));
  const str good = unhex(std::string(v.r) + v.s);
  p256_state state;
  EXPECT_TRUE(ecdsa_verify_raw(state, pub, digest, good));
  const struct {
    const char* name;
    str sig;
  } rows[] = {
      {"empty", str()},
      {"63 bytes", good.left(63)},
      {"65 bytes", good + str("\x00", 1)},
      {"DER instead of raw", der_sig(int_of(v.r), int_of(v.s))},
      {"r zero", str::str_repeat(0, 32) + good.substr(32, 32)},
      {"s zero", good.left(32) + str::str_repeat(0, 32)},
      {"r = n", unhex(hex_n) + good.substr(32, 32)},
      {"s = n", good.left(32) + unhex(hex_n)},
      {"s all ones", good.left(32) + str::str_repeat_uchar(0xff, 32)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(ecdsa_verify_raw(state, pub, digest, row.sig));
  }
  str r, s;
  EXPECT_FALSE(ecdsa_parse_raw(good.left(63), r, s));
  EXPECT_TRUE(r.empty());
  ASSERT_TRUE(ecdsa_parse_raw(good, r, s));
  EXPECT_EQ(hex_of(r), v.r);
  EXPECT_EQ(hex_of(s), v.s);  // the fixed form keeps its leading zero byte
}

// openssl as the peer: a key pair of its own, ours in SEC 1 and
// SubjectPublicKeyInfo DER, shared secrets and signatures both ways.
class EcdsaOpensslTest : public EcdsaTest {
 protected:
  void SetUp() override {
    if (!peer_process::on_path("openssl")) GTEST_SKIP() << "openssl not found";
    ASSERT_FALSE(dir_.path().empty());
  }
  std::string run(const std::string& command, int* status) {
    return peer_process::run(command + " 2>/dev/null", status);
  }
  // A P-256 key made by openssl: its SEC 1 DER holds the scalar at 7 and the
  // point at 56.
  void openssl_key(const std::string& name, str& priv, str& pub) {
    int status = 0;
    run("openssl ecparam -name prime256v1 -genkey -noout -out '" + dir_.file(name + ".pem") + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string der = run("openssl ec -in '" + dir_.file(name + ".pem") + "' -outform DER", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(der.size(), 121u);
    priv = from_std(der.substr(7, 32));
    pub = from_std(der.substr(56, 65));
    ASSERT_TRUE(write_file_text(dir_.file(name + "_pub.der"), std_of(spki(pub))));
  }
  static str spki(const str& pub) {
    return unhex("3059301306072a8648ce3d020106082a8648ce3d030107034200") + pub;
  }
  static str sec1(const str& priv, const str& pub) {
    return unhex("30770201010420") + priv + unhex("a00a06082a8648ce3d030107a144034200") + pub;
  }
  temp_dir dir_{"crypto_peer_"};
};

TEST_F(EcdsaOpensslTest, SharedSecretBothWays) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    str their_priv, their_pub;
    openssl_key("peer", their_priv, their_pub);
    p256_state ours;
    ASSERT_TRUE(ecdh_generate_key(ours));
    const str our_pub = ecdh_public_key(ours);
    ASSERT_TRUE(write_file_text(dir_.file("our_pub.der"), std_of(spki(our_pub))));
    ASSERT_TRUE(write_file_text(
        dir_.file("our_key.der"), std_of(sec1(ours.ecdh_private.to_bytes(32), our_pub))));
    const str secret = ecdh_shared_secret(ours, their_pub);
    ASSERT_EQ(secret.length(), 32);
    int status = 0;
    const std::string theirs = run("openssl pkeyutl -derive -inkey '" + dir_.file("peer.pem") +
                                       "' -peerkey '" + dir_.file("our_pub.der") + "' -peerform DER",
                                   &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(hex_of(from_std(theirs)), hex_of(secret));
    // Our private key in openssl's hands against its own public key.
    const std::string mirrored =
        run("openssl pkeyutl -derive -inkey '" + dir_.file("our_key.der") + "' -keyform DER -peerkey '" +
                dir_.file("peer_pub.der") + "' -peerform DER",
            &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(hex_of(from_std(mirrored)), hex_of(secret));
  }
}

TEST_F(EcdsaOpensslTest, SignaturesBothWays) {
  str their_priv, their_pub;
  openssl_key("signer", their_priv, their_pub);
  const std::string key = dir_.file("signer.pem");
  const std::string pub = dir_.file("signer_pub.der");
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const str message = random_bytes(1 + round * 97);
    ASSERT_TRUE(write_file_text(dir_.file("msg"), std_of(message)));
    const str digest = sha256_binary(message);
    int status = 0;
    // openssl signs, we verify.
    run("openssl dgst -sha256 -sign '" + key + "' -out '" + dir_.file("their.sig") + "' '" +
            dir_.file("msg") + "'",
        &status);
    ASSERT_EQ(status, 0);
    const str their_sig = from_std(file_text(dir_.file("their.sig")));
    EXPECT_TRUE(verify(their_pub, digest, their_sig));
    str flipped = digest;
    flipped.set_at(5, static_cast<char>(digest.at(5) ^ 4));
    EXPECT_FALSE(verify(their_pub, flipped, their_sig));
    // We sign with the same key, openssl verifies.
    p256_state state;
    p256_load_curve(state.curve_params, 0);
    state.sign_private = big_int::from_bytes(their_priv);
    ASSERT_TRUE(write_file_text(dir_.file("our.sig"), std_of(ecdsa_sign_der(state, digest))));
    const std::string out = run("openssl dgst -sha256 -verify '" + pub + "' -keyform DER -signature '" +
                                    dir_.file("our.sig") + "' '" + dir_.file("msg") + "'",
                                &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "Verified OK\n");
  }
  // And openssl refuses our signature over other bytes.
  ASSERT_TRUE(write_file_text(dir_.file("msg"), "something else"));
  int status = 0;
  run("openssl dgst -sha256 -verify '" + pub + "' -keyform DER -signature '" + dir_.file("our.sig") + "' '" +
          dir_.file("msg") + "'",
      &status);
  EXPECT_NE(status, 0);
}

}  // namespace
