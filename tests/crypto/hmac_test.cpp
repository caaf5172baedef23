#include "crypto/hmac.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/digest.h"
#include "foundation/str.h"
#include "tests/crypto/byte_strings.h"
#include "tests/crypto/peer_process.h"

namespace {

using namespace byte_strings;

// RFC 2202 (HMAC-MD5, HMAC-SHA1) and RFC 4231 (HMAC-SHA256) test cases.
TEST(HmacVectors, Rfc2202AndRfc4231) {
  const std::string long_key(80, '\xaa');
  struct row {
    std::string key_md5, key_sha1, data, md5, sha1;
  };
  const row rfc2202[] = {
      {std::string(16, '\x0b'), std::string(20, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d",
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738",
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(16, '\xaa'), std::string(20, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6",
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {peer_process::from_hex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
       peer_process::from_hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "697eaf0aca3a3aea3a75164746ffaa79", "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(16, '\x0c'), std::string(20, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c",
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {long_key, long_key, "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd", "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {long_key, long_key, "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "6f630fad67cda0ee1fb1f562db3aa53e", "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const row& r : rfc2202) {
    SCOPED_TRACE(r.data);
    EXPECT_EQ(hex(hmac_md5(S(r.key_md5), S(r.data))), r.md5);
    EXPECT_EQ(hex(hmac_sha1(S(r.key_sha1), S(r.data))), r.sha1);
  }

  const std::string key131(131, '\xaa');
  const std::pair<std::string, std::string> inputs[] = {
      {std::string(20, '\x0b'), "Hi There"},
      {"Jefe", "what do ya want for nothing?"},
      {std::string(20, '\xaa'), std::string(50, '\xdd')},
      {peer_process::from_hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd')},
      {key131, "Test Using Larger Than Block-Size Key - Hash Key First"},
      {key131,
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm."},
  };
  const char* rfc4231[] = {
      "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
      "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
      "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
      "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
      "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
      "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
  };
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hex(hmac_sha256(S(inputs[i].first), S(inputs[i].second))), rfc4231[i]);
  }
}

// A 64-byte key is used as it stands; a 65-byte key is replaced by its digest.
TEST(HmacVectors, KeysAroundTheBlockSize) {
  const str msg("message");
  const str key64 = str::str_repeat('k', 64);
  const str key65 = str::str_repeat('k', 65);
  EXPECT_NE(hmac_sha1(key64, msg), hmac_sha1(key65, msg));
  EXPECT_EQ(hmac_sha1(key65, msg), hmac_sha1(sha1_binary(key65), msg));
  EXPECT_EQ(hmac_md5(key65, msg), hmac_md5(md5_binary(key65), msg));
  EXPECT_EQ(hmac_sha256(key65, msg), hmac_sha256(sha256_binary(key65), msg));
  // An empty key is 64 zero bytes.
  EXPECT_EQ(hmac_sha256(str(), msg), hmac_sha256(str::str_repeat('\0', 64), msg));
  EXPECT_EQ(hmac_md5(str(), str()).length(), 16);
}

// Random keys (0 to 200 bytes) and messages against python3's hmac module.
TEST(HmacPeer, RandomKeysAndMessagesMatchPython) {
  if (!peer_process::on_path("python3")) GTEST_SKIP() << "python3 not found";
  temp_dir dir("crypto_peer_");
  ASSERT_FALSE(dir.path().empty());
  std::mt19937 rng(31337);
  std::vector<std::pair<std::string, std::string>> cases;
  std::string lines;
  const size_t key_lengths[] = {0, 1, 16, 20, 32, 48, 63, 64, 65, 100, 128, 129, 200};
  const size_t msg_lengths[] = {0, 1, 55, 56, 63, 64, 111, 112, 127, 128, 160, 1000};
  for (size_t k : key_lengths)
    for (size_t m : msg_lengths) {
      cases.emplace_back(random_string(rng, k), random_string(rng, m));
      lines += peer_process::to_hex(cases.back().first) + " " + peer_process::to_hex(cases.back().second) + " \n";
    }
  ASSERT_TRUE(write_file_text(dir.file("cases"), lines));
  const std::string script =
      "import hmac,hashlib,sys\n"
      "for line in open(sys.argv[1]):\n"
      " k,m=(bytes.fromhex(x) for x in line.split(' ')[:2])\n"
      " print(' '.join(hmac.new(k,m,a).hexdigest() for a in (hashlib.md5,hashlib.sha1,hashlib.sha256)))\n";
  ASSERT_TRUE(write_file_text(dir.file("mac_peer.py"), script));
  int status = 0;
  std::istringstream out(peer_process::run("python3 " + dir.file("mac_peer.py") + " " + dir.file("cases"), &status));
  ASSERT_EQ(status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.first.size() << ", message " << c.second.size());
    std::string md5, sha1, sha256;
    ASSERT_TRUE(out >> md5 >> sha1 >> sha256);
    EXPECT_EQ(hex(hmac_md5(S(c.first), S(c.second))), md5);
    EXPECT_EQ(hex(hmac_sha1(S(c.first), S(c.second))), sha1);
    EXPECT_EQ(hex(hmac_sha256(S(c.first), S(c.second))), sha256);
  }
}

TEST(PHash, WholeOutputsAtLeastTheLength) {
  const str secret("secret"), seed("label and seed");
  EXPECT_EQ(p_sha256(secret, seed, 48).length(), 64);
  EXPECT_EQ(p_sha256(secret, seed, 0).length(), 0);
  EXPECT_EQ(p_sha256(secret, seed, 32).length(), 32);
  EXPECT_EQ(p_sha256(secret, seed, 33).length(), 64);
  EXPECT_EQ(p_md5(secret, seed, 104).length(), 112);
  EXPECT_EQ(p_sha1(secret, seed, 104).length(), 120);
  EXPECT_EQ(p_sha1(secret, seed, 0).length(), 0);
  EXPECT_EQ(p_md5(secret, seed, 1).length(), 16);
  // A longer request extends a shorter one.
  EXPECT_EQ(p_sha1(secret, seed, 200).left(120), p_sha1(secret, seed, 104));
  // The first output is HMAC(secret, HMAC(secret, seed) + seed).
  EXPECT_EQ(p_sha256(secret, seed, 1), hmac_sha256(secret, hmac_sha256(secret, seed) + seed));
}

// The PRF of TLS 1.0 and 1.1, composed as the handshake composes it.
str tls10_prf(const str& secret, const str& label_seed, uint32_t length) {
  const int32_t half = (secret.length() + 1) / 2;
  const str s1 = secret.left(half);
  const str s2 = secret.substr_from(secret.length() - half);
  const str a = p_md5(s1, label_seed, length).left(static_cast<int32_t>(length));
  const str b = p_sha1(s2, label_seed, length).left(static_cast<int32_t>(length));
  return a ^ b;
}

std::string openssl_prf(const char* digest, const str& secret, const str& seed, uint32_t length) {
  int status = 0;
  std::string out = peer_process::run(std::string("openssl kdf -keylen ") + std::to_string(length) +
                                          " -kdfopt digest:" + digest + " -kdfopt hexsecret:" + hex(secret) +
                                          " -kdfopt hexseed:" + hex(seed) + " TLS1-PRF 2>&1",
                                      &status);
  if (status != 0) return "openssl failed: " + out;
  std::string h;
  for (char c : out)
    if (isxdigit(static_cast<unsigned char>(c))) h.push_back(static_cast<char>(tolower(c)));
  return h;
}

TEST(PHashPeer, TlsPrfMatchesOpensslKdf) {
  if (!peer_process::on_path("openssl")) GTEST_SKIP() << "openssl not found";
  std::mt19937 rng(4242);
  struct row {
    size_t secret;
    uint32_t length;
  };
  const row rows[] = {{48, 48}, {48, 12}, {48, 104}, {47, 72}, {32, 1}, {1, 20}, {0, 16}, {100, 136}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "secret " << r.secret << ", length " << r.length);
    const str secret = S(random_string(rng, r.secret));
    const str label_seed = str("key expansion") + S(random_string(rng, 64));
    if (r.secret > 0) {  // openssl refuses an empty secret
      EXPECT_EQ(hex(p_sha256(secret, label_seed, r.length).left(static_cast<int32_t>(r.length))),
                openssl_prf("SHA256", secret, label_seed, r.length));
      EXPECT_EQ(hex(tls10_prf(secret, label_seed, r.length)), openssl_prf("MD5-SHA1", secret, label_seed, r.length));
    }
  }
}

// RFC 2617 section 3.5.
TEST(DigestResponse, Rfc2617Example) {
  EXPECT_EQ(to_std(digest_response(str("dcd98b7102dd2f0e8b11d0f600bfb0c093"), str("Mufasa"),
                                   str("testrealm@host.com"), str("Circle Of Life"), str("GET"),
                                   str("/dir/index.html"), str("auth"), str("00000001"), str("0a4f113b"))),
            "6629fae49393a05397450978507c4ef1");
}

TEST(DigestResponse, WithoutQopIgnoresNcAndCnonce) {
  const str nonce("abc123"), user("alice"), realm("pbx.example.com"), pass("s3cret"), method("REGISTER"),
      uri("sip:pbx.example.com");
  const str r1 = digest_response(nonce, user, realm, pass, method, uri, str(), str("00000001"), str("xyz"));
  const str r2 = digest_response(nonce, user, realm, pass, method, uri, str(), str(), str());
  EXPECT_EQ(r1, r2);
  const str ha1 = md5_hex(str("alice:pbx.example.com:s3cret"));
  const str ha2 = md5_hex(str("REGISTER:sip:pbx.example.com"));
  EXPECT_EQ(r1, md5_hex(ha1 + str(":abc123:") + ha2));
}

// Colons in the parts are hashed as they stand: "a:b" + "c" and "a" + "b:c"
// collide by design of the scheme.
TEST(DigestResponse, ColonsAreNotEscaped) {
  const str n("n"), m("GET"), u("/"), q("auth"), nc("00000001"), cn("c");
  const str r1 = digest_response(n, str("us:er"), str("realm"), str("pw"), m, u, q, nc, cn);
  const str r2 = digest_response(n, str("us"), str("er:realm"), str("pw"), m, u, q, nc, cn);
  EXPECT_EQ(r1, r2);
  const str ha1 = md5_hex(str("us:er:realm:pw"));
  const str ha2 = md5_hex(str("GET:/"));
  EXPECT_EQ(r1, md5_hex(ha1 + str(":n:00000001:c:auth:") + ha2));
  const std::string text = to_std(r1);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
