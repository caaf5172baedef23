#include "crypto/rsa.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "crypto/digest.h"
#include "foundation/log.h"
#include "tests/crypto/peer_process.h"
#include "tests/support/shared_fixture.h"
#include "tests/support/test_util.h"

namespace {

using peer_process::from_hex;
using peer_process::to_hex;

// DigestInfo prefix of SHA-256 (RFC 8017, section 9.2, note 1).
const std::string sha256_header =
    from_hex("3031300d060960864801650304020105000420");

std::string strip_zeros(std::string bytes) {
  size_t i = 0;
  while (i < bytes.size() && bytes[i] == 0) ++i;
  return bytes.substr(i);
}

// The numbers of a private key as `openssl rsa -text` prints them, big-endian
// without leading zero bytes, by their openssl names.
std::map<std::string, std::string> key_numbers(const std::string& text) {
  std::map<std::string, std::string> out;
  std::string label, hex;
  auto finish = [&] {
    if (!label.empty()) out[label] = strip_zeros(from_hex(hex));
    label.clear();
    hex.clear();
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (line[0] == ' ') {
      for (char c : line)
        if (isxdigit(static_cast<unsigned char>(c))) hex.push_back(c);
      continue;
    }
    finish();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    const size_t open = line.find("(0x");
    if (open != std::string::npos) {  // publicExponent: 65537 (0x10001)
      std::string value = line.substr(open + 3, line.find(')', open) - open - 3);
      if (value.size() % 2) value = "0" + value;
      out[name] = strip_zeros(from_hex(value));
    } else if (colon + 1 == line.size()) {
      label = name;
    }
  }
  finish();
  return out;
}

// One key made by openssl, in PEM files and as numbers.
struct openssl_key {
  std::string private_pem, public_pem;
  std::map<std::string, std::string> numbers;
  int bits = 0;

  rsa_key crt_key() const {
    rsa_key key;
    rsa_set_private_key(key, num("privateExponent"), num("publicExponent"), num("modulus"),
                        num("prime1"), num("prime2"));
    return key;
  }
  rsa_key plain_key() const {
    rsa_key key;
    rsa_set_private_key(key, num("privateExponent"), num("publicExponent"), num("modulus"), str(),
                        str());
    return key;
  }
  str num(const char* name) const { return from_std(numbers.at(name)); }
};

std::string openssl(const std::string& args, int* status = nullptr) {
  return peer_process::run("openssl " + args + " 2>/dev/null", status);
}

// The key's two PEM files in dir.
bool make_key_files(const std::string& dir, int bits) {
  const std::string private_pem = dir + "/key" + std::to_string(bits) + ".pem";
  int status = 0;
  openssl("genrsa -out " + private_pem + " " + std::to_string(bits), &status);
  if (status != 0) return false;
  openssl("rsa -in " + private_pem + " -pubout -out " + dir + "/pub" + std::to_string(bits) + ".pem", &status);
  return status == 0;
}

// Made once per test run (tests/support/shared_fixture.h): openssl takes a
// while to find the primes.
bool make_key(int bits, openssl_key& key) {
  const std::string dir = shared_fixture("rsa_key" + std::to_string(bits),
                                         [bits](const std::string& d) { return make_key_files(d, bits); });
  if (dir.empty()) return false;
  key.bits = bits;
  key.private_pem = dir + "/key" + std::to_string(bits) + ".pem";
  key.public_pem = dir + "/pub" + std::to_string(bits) + ".pem";
  key.numbers = key_numbers(openssl("rsa -in " + key.private_pem + " -text -noout"));
  for (const char* name : {"modulus", "publicExponent", "privateExponent", "prime1", "prime2",
                           "exponent1", "exponent2", "coefficient"})
    if (key.numbers[name].empty()) return false;
  return true;
}

class RsaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!peer_process::on_path("openssl")) return;
    dir_ = new temp_dir("crypto_peer_");
    key_ = new openssl_key;
    ready_ = !dir_->path().empty() && make_key(2048, *key_);
  }
  static void TearDownTestSuite() {
    delete key_;
    delete dir_;
    key_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "openssl not available";
  }
  std::string file(const std::string& name) const { return dir_->file(name); }
  void write(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(write_file_text(file(name), bytes));
  }
  std::string read(const std::string& name) const { return file_text(file(name)); }

  static temp_dir* dir_;
  static openssl_key* key_;
  static bool ready_;
};

temp_dir* RsaTest::dir_ = nullptr;
openssl_key* RsaTest::key_ = nullptr;
bool RsaTest::ready_ = false;

TEST_F(RsaTest, DerivedValuesMatchOpenssl) {
  const rsa_key key = key_->crt_key();
  EXPECT_EQ(to_std(key.dp.to_bytes(0)), key_->numbers["exponent1"]);
  EXPECT_EQ(to_std(key.dq.to_bytes(0)), key_->numbers["exponent2"]);
  // crt_p is 1 modulo p and 0 modulo q; crt_q the other way round.
  EXPECT_EQ(key.crt_p % key.p, big_int_one);
  EXPECT_TRUE((key.crt_p % key.q).is_zero());
  EXPECT_EQ(key.crt_q % key.q, big_int_one);
  EXPECT_TRUE((key.crt_q % key.p).is_zero());
  // openssl's coefficient is q^-1 mod p.
  EXPECT_EQ(key.crt_p, (big_int::from_bytes(key_->num("coefficient")) * key.q) % key.n);

  rsa_key plain = key_->crt_key();  // set again without primes: no CRT values left
  rsa_set_private_key(plain, key_->num("privateExponent"), key_->num("publicExponent"),
                      key_->num("modulus"), str(), str());
  EXPECT_TRUE(plain.dp.is_zero());
  EXPECT_TRUE(plain.dq.is_zero());
  EXPECT_TRUE(plain.crt_q.is_zero());
  EXPECT_TRUE(plain.dq.is_zero());
  EXPECT_TRUE(plain.crt_p.is_zero());
  EXPECT_EQ(plain.n, key.n);
  rsa_key pub;
  rsa_set_public_key(pub, key_->num("publicExponent"), key_->num("modulus"));
  EXPECT_EQ(pub.e, big_int(65537));
  EXPECT_EQ(pub.n, key.n);
  EXPECT_TRUE(pub.d.is_zero());
}

TEST_F(RsaTest, DigestSignaturesAreOpensslsAndVerify) {
  const rsa_key crt = key_->crt_key(), plain = key_->plain_key();
  std::mt19937 rng(5);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    std::string message;
    const int length = i == 0 ? 0 : static_cast<int>(rng() % 3000);
    for (int j = 0; j < length; ++j) message.push_back(static_cast<char>(rng()));
    write("msg", message);
    const std::string digest = to_std(sha256_binary(from_std(message)));
    ASSERT_EQ(digest.size(), 32u);

    const str ours = rsa_sign_digest(crt, from_std(digest), from_std(sha256_header));
    ASSERT_EQ(ours.length(), 256);
    EXPECT_EQ(ours, rsa_sign_digest(plain, from_std(digest), from_std(sha256_header)));
    const std::string theirs = openssl("dgst -sha256 -sign " + key_->private_pem + " " + file("msg"));
    EXPECT_EQ(to_hex(to_std(ours)), to_hex(theirs));
    write("digest", digest);
    const std::string pkeyutl = openssl("pkeyutl -sign -inkey " + key_->private_pem +
                                        " -pkeyopt digest:sha256 -in " + file("digest"));
    EXPECT_EQ(to_hex(to_std(ours)), to_hex(pkeyutl));

    write("sig", to_std(ours));
    const std::string verified = openssl("dgst -sha256 -verify " + key_->public_pem + " -signature " +
                                         file("sig") + " " + file("msg"));
    EXPECT_EQ(verified, "Verified OK\n");

    // Their signature recovers to the EMSA-PKCS1-v1_5 block without its
    // leading zero byte.
    const str block = rsa_recover_block(key_->num("publicExponent"), key_->num("modulus"),
                                        from_std(theirs), false);
    const std::string expected = "\x01" + std::string(256 - 3 - 19 - 32, '\xff') + std::string(1, '\0') +
                                 sha256_header + digest;
    EXPECT_EQ(to_hex(to_std(block)), to_hex(expected));
  }
}

TEST_F(RsaTest, BlockSignaturesAreOpensslsAndRecover) {
  const rsa_key key = key_->crt_key();
  std::mt19937 rng(9);
  for (int length : {0, 1, 32, 36, 100, 245}) {  // 245 = k - 11, openssl's limit
    SCOPED_TRACE(length);
    std::string data;
    for (int j = 0; j < length; ++j) data.push_back(static_cast<char>(rng()));
    write("data", data);
    const str ours = rsa_sign_block(key, from_std(data));
    ASSERT_EQ(ours.length(), 256);
    // pkeyutl takes at most 64 bytes ("looks too long to be a hash").
    const std::string tool = length <= 64 ? "pkeyutl" : "rsautl";
    EXPECT_EQ(to_hex(to_std(ours)),
              to_hex(openssl(tool + " -sign -inkey " + key_->private_pem + " -in " + file("data"))));
    write("sig", to_std(ours));
    EXPECT_EQ(to_hex(openssl("pkeyutl -verifyrecover -pubin -inkey " + key_->public_pem + " -in " +
                             file("sig"))),
              to_hex(data));
  }

  // 32 bytes of data: the public image is 00 01, 221 bytes FF, 00, data.
  const std::string data(32, '\x5a');
  const str sig = rsa_sign_block(key, from_std(data));
  rsa_key pub;
  rsa_set_public_key(pub, key_->num("publicExponent"), key_->num("modulus"));
  const str image = rsa_encrypt_raw(pub, sig);
  EXPECT_EQ(to_hex(to_std(image)),
            to_hex(std::string("\0\x01", 2) + std::string(221, '\xff') + std::string(1, '\0') + data));

  // Room for the framing bytes only, and one byte too many.
  EXPECT_EQ(rsa_sign_block(key, from_std(std::string(253, 'x'))).length(), 256);
  EXPECT_TRUE(rsa_sign_block(key, from_std(std::string(254, 'x'))).empty());
  EXPECT_EQ(rsa_sign_digest(key, from_std(std::string(200, 'x')), from_std(std::string(53, 'h'))).length(), 256);
  EXPECT_TRUE(rsa_sign_digest(key, from_std(std::string(200, 'x')), from_std(std::string(54, 'h'))).empty());
  EXPECT_TRUE(rsa_sign_block(rsa_key(), from_std(data)).empty());
}

TEST_F(RsaTest, SignaturesKeepTheModulusLength) {
  // Signature values below 2^2040 still come out as 256 bytes.
  const rsa_key key = key_->crt_key(), plain = key_->plain_key();
  int found = 0;
  for (int i = 0; i < 3000 && found < 2; ++i) {
    const std::string data = "message " + std::to_string(i);
    const str sig = rsa_sign_block(key, from_std(data));
    ASSERT_EQ(sig.length(), 256);
    if (sig.at(0) != 0) continue;
    ++found;
    EXPECT_EQ(sig, rsa_sign_block(plain, from_std(data)));
    write("data", data);
    EXPECT_EQ(to_hex(to_std(sig)),
              to_hex(openssl("pkeyutl -sign -inkey " + key_->private_pem + " -in " + file("data"))));
  }
  EXPECT_EQ(found, 2);
}

TEST_F(RsaTest, ShortPrivateExponentSignsFullBlocks) {
  if (!peer_process::on_path("python3")) GTEST_SKIP() << "python3 not available";
  // A private exponent chosen some bytes shorter than the modulus, with the
  // public exponent that belongs to it.
  write("make.py",
        "import sys, math, random\n"
        "p = int(sys.argv[1], 16); q = int(sys.argv[2], 16)\n"
        "lam = (p - 1) * (q - 1) // math.gcd(p - 1, q - 1)\n"
        "random.seed(3)\n"
        "while True:\n"
        "    d = random.getrandbits(2000) | 1\n"
        "    if math.gcd(d, lam) == 1: break\n"
        "print(format(d, 'x')); print(format(pow(d, -1, lam), 'x'))\n");
  const std::string out = peer_process::run("python3 " + file("make.py") + " " +
                                            to_hex(key_->numbers["prime1"]) + " " +
                                            to_hex(key_->numbers["prime2"]));
  const size_t nl = out.find('\n');
  ASSERT_NE(nl, std::string::npos);
  std::string d_hex = out.substr(0, nl), e_hex = out.substr(nl + 1);
  e_hex.erase(e_hex.find_last_not_of('\n') + 1);
  if (d_hex.size() % 2) d_hex = "0" + d_hex;
  if (e_hex.size() % 2) e_hex = "0" + e_hex;
  const str d = from_std(from_hex(d_hex)), e = from_std(from_hex(e_hex));
  ASSERT_LT(d.length(), 256);
  rsa_key crt, plain, pub;
  rsa_set_private_key(crt, d, e, key_->num("modulus"), key_->num("prime1"), key_->num("prime2"));
  rsa_set_private_key(plain, d, e, key_->num("modulus"), str(), str());
  rsa_set_public_key(pub, e, key_->num("modulus"));
  for (int i = 0; i < 6; ++i) {
    const str data = from_std("data " + std::to_string(i));
    const str sig = rsa_sign_block(plain, data);
    ASSERT_EQ(sig.length(), 256);
    EXPECT_EQ(sig, rsa_sign_block(crt, data));
    const str image = rsa_encrypt_raw(pub, sig);
    EXPECT_EQ(to_std(image).substr(256 - data.length()), to_std(data));
    EXPECT_EQ(image.at(1), 1);
  }
}

TEST_F(RsaTest, EncryptionBothWaysWithOpenssl) {
  const rsa_key key = key_->crt_key(), plain = key_->plain_key();
  rsa_key pub;
  rsa_set_public_key(pub, key_->num("publicExponent"), key_->num("modulus"));
  std::mt19937 rng(11);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    std::string secret;
    for (int j = 0; j < 48; ++j) secret.push_back(static_cast<char>(rng()));
    write("secret", secret);

    // openssl encrypts with type 2 padding; we decrypt raw and find the block.
    const std::string cipher = openssl("pkeyutl -encrypt -pubin -inkey " + key_->public_pem + " -in " +
                                       file("secret"));
    ASSERT_EQ(cipher.size(), 256u);
    const str block = rsa_decrypt_raw(key, from_std(cipher));
    ASSERT_EQ(block.length(), 256);
    EXPECT_EQ(block, rsa_decrypt_raw(plain, from_std(cipher)));
    const std::string b = to_std(block);
    EXPECT_EQ(b.substr(0, 2), std::string("\0\x02", 2));
    EXPECT_EQ(b[256 - 49], '\0');
    EXPECT_EQ(b.substr(256 - 48), secret);

    // We encrypt a type 2 block; openssl decrypts it.
    std::string ours_block("\0\x02", 2);
    while (ours_block.size() < 256 - 49) ours_block.push_back(static_cast<char>(1 + rng() % 255));
    ours_block.push_back('\0');
    ours_block += secret;
    const str ours = rsa_encrypt_raw(pub, from_std(ours_block));
    ASSERT_EQ(ours.length(), 256);
    write("cipher", to_std(ours));
    EXPECT_EQ(to_hex(openssl("pkeyutl -decrypt -inkey " + key_->private_pem + " -in " + file("cipher"))),
              to_hex(secret));
    // Raw encryption is deterministic: the same bytes as openssl's.
    write("block", ours_block);
    EXPECT_EQ(to_hex(openssl("pkeyutl -encrypt -pubin -inkey " + key_->public_pem +
                             " -pkeyopt rsa_padding_mode:none -in " + file("block"))),
              to_hex(to_std(ours)));
    EXPECT_EQ(rsa_decrypt_raw(key, ours), from_std(ours_block));
  }
  // The block's length is the minimum length of the result.
  const str cipher7 = rsa_encrypt_raw(pub, from_std(std::string("\0\0\x07", 3)));
  EXPECT_EQ(cipher7.length(), 256);
  EXPECT_EQ(to_std(rsa_decrypt_raw(key, cipher7)), std::string(255, '\0') + "\x07");
  EXPECT_EQ(to_std(rsa_decrypt_raw(key, from_std(std::string("\0\0\x01", 3)))), std::string("\0\0\x01", 3));
  EXPECT_EQ(to_std(rsa_encrypt_raw(pub, from_std("\x01"))), "\x01");
}

// Captures the system log for the tests of log lines.
class RsaLogTest : public RsaTest {
 protected:
  void SetUp() override {
    RsaTest::SetUp();
    for (int c = 0; c < log_category_count; c++) set_log_level(c, str("5"));
    set_log_length(100);
    log_to_console = false;
    clear_log();
    logging_enabled = true;
  }
  void TearDown() override {
    logging_enabled = false;
    clear_log();
  }
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const log_entry& e : system_log.entries) out.push_back(to_std(e.text));
    return out;
  }
};

TEST_F(RsaLogTest, RecoverLimits) {
  const str sig = from_std(std::string(256, '\x42'));
  const str n = key_->num("modulus");
  EXPECT_FALSE(rsa_recover_block(from_std(std::string("\x01\x00\x01", 3)), n, sig, false).empty());
  EXPECT_TRUE(rsa_recover_block(from_std(std::string("\x00\x01\x00\x01", 4)), n, sig, false).empty());
  EXPECT_EQ(texts(), std::vector<std::string>{"Rejecting certificate with 2048 bits"});
  clear_log();
  // The limits look at the bytes as passed: 512 bytes of modulus pass.
  const str n512 = from_std(std::string(512, '\xc5'));
  EXPECT_FALSE(rsa_recover_block(from_std("\x03"), n512, sig, false).empty());
  EXPECT_TRUE(rsa_recover_block(from_std("\x03"), from_std(std::string(513, '\xc5')), sig, false).empty());
  EXPECT_TRUE(rsa_recover_block(from_std("\x03"), n, str(), false).empty());
  EXPECT_EQ(texts(), std::vector<std::string>{"Rejecting certificate with 4104 bits"});
}

TEST_F(RsaLogTest, LargeKeysAreLogged) {
  openssl_key big;
  ASSERT_TRUE(make_key(3072, big));
  const rsa_key key = big.crt_key();
  const str data = from_std(std::string(40, 'd'));
  const str sig = rsa_sign_block(key, data);
  ASSERT_EQ(sig.length(), 384);
  EXPECT_EQ(texts(), std::vector<std::string>{"Generating RSA signature for 3072 bits"});
  write("sig", to_std(sig));
  EXPECT_EQ(openssl("pkeyutl -verifyrecover -pubin -inkey " + big.public_pem + " -in " + file("sig")),
            to_std(data));
  clear_log();
  rsa_sign_block(key_->crt_key(), data);
  EXPECT_TRUE(texts().empty());
}

TEST_F(RsaTest, RecoveryCache) {
  const rsa_key key = key_->crt_key();
  const str e = key_->num("publicExponent"), n = key_->num("modulus");
  const str sig = rsa_sign_block(key, from_std("cached"));
  const str sig2 = rsa_sign_block(key, from_std("not cached"));
  const std::string before = to_std(rsa_cache_statistics());
  ASSERT_EQ(before.rfind("{\"cache:\":", 0), 0u);
  const int count = atoi(before.c_str() + 10);

  const str block = rsa_recover_block(e, n, sig, true);
  EXPECT_EQ(to_std(block).substr(block.length() - 6), "cached");
  EXPECT_EQ(to_std(rsa_cache_statistics()), "{\"cache:\":" + std::to_string(count + 1) + "}");
  EXPECT_EQ(rsa_recover_block(e, n, sig, true), block);
  EXPECT_EQ(to_std(rsa_cache_statistics()), "{\"cache:\":" + std::to_string(count + 1) + "}");
  EXPECT_EQ(rsa_recover_block(e, n, sig2, false), rsa_recover_block(e, n, sig2, false));
  EXPECT_EQ(to_std(rsa_cache_statistics()), "{\"cache:\":" + std::to_string(count + 1) + "}");

  // The cache is keyed by the bytes as passed: a modulus with a leading zero
  // byte is another entry with the same result.
  const str other_n = from_std(std::string(1, '\0') + to_std(n));
  EXPECT_EQ(rsa_recover_block(e, other_n, sig, true), block);
  EXPECT_EQ(to_std(rsa_cache_statistics()), "{\"cache:\":" + std::to_string(count + 2) + "}");
}

TEST(RsaGarbage, OddKeysAndInputsGiveValues) {
  // Keys and inputs that no proper caller passes must not crash or hang.
  std::mt19937 rng(3);
  auto random_bytes_of = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(rng()));
    return from_std(s);
  };
  for (int i = 0; i < 200; ++i) {
    const str e = random_bytes_of(static_cast<int>(rng() % 4));
    const str n = random_bytes_of(static_cast<int>(rng() % 70));
    const str sig = random_bytes_of(static_cast<int>(rng() % 140));
    const str block = rsa_recover_block(e, n, sig, false);
    if (!block.empty()) {
      EXPECT_NE(block.at(0), 0);
    }
    rsa_key key;
    rsa_set_private_key(key, random_bytes_of(static_cast<int>(rng() % 40)), e, n,
                        random_bytes_of(static_cast<int>(rng() % 20)),
                        random_bytes_of(static_cast<int>(rng() % 20)));
    const str signature = rsa_sign_block(key, random_bytes_of(static_cast<int>(rng() % 10)));
    EXPECT_TRUE(signature.empty() || signature.length() == (key.n.bit_length() + 7) / 8);
    rsa_decrypt_raw(key, sig);
    rsa_encrypt_raw(key, sig);
  }
  rsa_key zero;
  EXPECT_EQ(rsa_decrypt_raw(zero, str()), from_std("\x01"));  // x^0 is 1, even modulo nothing
  EXPECT_EQ(rsa_encrypt_raw(zero, from_std("ab")).length(), 2);
  rsa_set_private_key(zero, from_std("\x05"), from_std("\x03"), from_std("\x21"), from_std("\x01"), str());
  EXPECT_EQ(rsa_decrypt_raw(zero, from_std("\x02")), from_std("\x20"));  // 2^5 mod 33 without CRT
}

}  // namespace
