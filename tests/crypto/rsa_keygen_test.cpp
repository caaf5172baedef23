#include "crypto/rsa_keygen.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto/self_signed.h"
#include "tests/crypto/byte_strings.h"
#include "tests/crypto/peer_process.h"

namespace {

using byte_strings::to_std;
using byte_strings::unhex;

big_int from_hex(const std::string& h) { return big_int::from_bytes(unhex(h)); }

TEST(RsaKeygen, ProbablePrimeTable) {
  struct row {
    std::string hex;
    bool prime;
  } rows[] = {
      {"1fffffffffffffff", true},                  // 2^61 - 1
      {"01ffffffffffffffffffffff", true},          // 2^89 - 1
      {"7fffffffffffffffffffffffffffffff", true},  // 2^127 - 1
      {"0231", false},                             // 561, Carmichael
      {"a051", false},                             // 41041, Carmichael
      {"07ff", false},                             // 2047, strong pseudoprime to base 2
      {"bfa17dc7", false},                         // 3215031751, to bases 2, 3, 5 and 7
      {"ffffffffffffffffffffff7ffffffffe0000000000000000000001", false},  // (2^89-1)(2^127-1)
      {"02", false},  // even numbers are not examined
      {"03", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.hex);
    EXPECT_EQ(rsa_probable_prime(from_hex(r.hex), 64), r.prime);
  }
}

TEST(RsaKeygen, RefusesOddSizes) {
  rsa_key key;
  for (int bits : {0, 512, 1000, 1048, 4112, 8192}) {
    SCOPED_TRACE(bits);
    EXPECT_FALSE(rsa_generate_key(key, bits));
  }
}

// The generated key, written as PKCS #1, passes openssl's own key check
// (primes, modulus, exponents and coefficient).
TEST(RsaKeygen, OpensslChecksGeneratedKeys) {
  if (!peer_process::on_path("openssl")) GTEST_SKIP() << "openssl not available";
  temp_dir dir("crypto_peer_");
  ASSERT_FALSE(dir.path().empty());
  for (int bits : {1024, 2048}) {
    SCOPED_TRACE(bits);
    rsa_key key;
    ASSERT_TRUE(rsa_generate_key(key, bits));
    EXPECT_EQ(key.n.bit_length(), bits);
    EXPECT_EQ(key.e, big_int(65537));
    EXPECT_EQ(key.p.bit_length(), bits / 2);
    EXPECT_EQ(key.q.bit_length(), bits / 2);
    EXPECT_NE(key.p, key.q);
    EXPECT_TRUE(rsa_key_consistent(key));
    rsa_key wrong;
    rsa_set_private_key(wrong, (key.d + big_int(2)).to_bytes(), key.e.to_bytes(), key.n.to_bytes(),
                        str(), str());
    EXPECT_FALSE(rsa_key_consistent(wrong));
    const std::string path = dir.file("key.pem");
    write_file_text(path, to_std(pem_encode("RSA PRIVATE KEY", rsa_private_key_der(key))));
    int status = -1;
    const std::string out =
        peer_process::run("openssl rsa -in " + path + " -check -noout 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("RSA key ok"), std::string::npos) << out;
    const std::string p_hex = peer_process::to_hex(to_std(key.p.to_bytes()));
    const std::string verdict = peer_process::run("openssl prime -hex " + p_hex);
    EXPECT_NE(verdict.find("is prime"), std::string::npos) << verdict;
  }
}

}  // namespace
